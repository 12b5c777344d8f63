#!/usr/bin/env node
'use strict';
// Mutation test of the differential corpus: each generated request is a
// corpus request with a few tokens replaced, dropped, doubled or inserted
// (names of the schema, keywords, punctuation, values), so that both engines
// meet many slightly broken documents: syntax errors, every kind of
// validation error, and valid requests that run. Answers must agree as in
// differential.js, in each mode of our resolvers. The generator is seeded, so
// a run is repeatable.
//
// graphql-js 16.15 reads descriptions on operations, fragments and variable
// definitions, which the October 2021 grammar our engine follows does not
// have; for syntax errors that involve a description only the verdict is
// compared.
//
//   node mutations.js <runner> [count] [seed]        exits 1 on any mismatch

const { referenceSchema } = require('./reference_schema.js');
const { runReference, runOurs, compareAnswers, modes } = require('./compare.js');
const corpus = require('./corpus.js');

const { generator, mutate, isDescriptionSyntaxError } = require('./mutate.js');

const pool = [
  'id', 'name', 'books', 'author', 'authors', 'genre', 'pages', 'first', 'filter', 'minPages', 'FANTASY', 'POETRY',
  'Book', 'Author', 'Node', 'Named', 'SearchResult', 'Reader', 'favourite', '__typename', '__schema', '__type',
  'fields', 'on', 'query', 'mutation', 'fragment', 'skip', 'include', 'if', 'true', 'false', 'null', '1', '2.5',
  '"x"', '$v', '$w', '...', '@skip', '@include', '@deprecated', 'x', 'value', 'echoInt', 'echoList', 'values', '[',
  ']', '{', '}', '(', ')', ':', '!', '=', 'Int', 'String', 'ID', 'BookFilter', 'input', 'title', 'authorId', 'addBook',
  'reviews', 'stars', 'reviewer', 'tags', 'search', 'text', 'node', 'echoFilter', 'available', 'limit',
];

function main() {
  const runner = process.argv[2];
  const count = Number(process.argv[3] ?? 1500);
  const seed = Number(process.argv[4] ?? 20211026);
  if (!runner) {
    console.error('usage: mutations.js <runner> [count] [seed]');
    process.exit(2);
  }
  const schema = referenceSchema();
  const base = [...corpus.valid, ...corpus.invalid].filter((c) => !c.departure);
  const random = generator(seed);
  const cases = [];
  for (let i = 0; i < count; i++) {
    const c = base[random(base.length)];
    cases.push({ name: `${c.name} #${i}`, query: mutate(random, c.query, pool), variables: c.variables,
      operationName: c.operationName });
  }
  const references = cases.map((c) => runReference(schema, c));
  let passed = 0;
  let failed = 0;
  for (const mode of modes) {
    const ours = runOurs(runner, cases, mode);
    cases.forEach((c, i) => {
      const reference = references[i];
      const verdictOnly = isDescriptionSyntaxError(reference.errors) || isDescriptionSyntaxError(ours[i].errors);
      const problems = compareAnswers(ours[i], reference, { messages: !verdictOnly });
      if (problems.length === 0) {
        passed++;
        return;
      }
      failed++;
      console.log(`FAIL [${mode}] ${c.name}\n  query: ${c.query}`);
      for (const p of problems) console.log(`  ${p}`);
    });
  }
  console.log(`graphql_differential_mutations: ${passed} passed, ${failed} failed over ${modes.length} modes (seed ${seed})`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
