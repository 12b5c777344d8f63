#!/usr/bin/env node
'use strict';
// Mutation test of the validator alone: the queries of the validation unit
// tables, mutated (mutate.js), are validated with all rules by graphql-js
// and by our engine (`graphql_conformance_runner --validate`) over the test
// schema of those tables. The error lists must be equal: messages, order and
// locations.
//
// Known differences, not counted: syntax errors that involve descriptions
// (mutate.js), and subscriptions whose @skip or @include lacks its `if`:
// graphql-js's single-field check then throws "Argument "if" of required type
// "Boolean!" was not provided." out of validation, where ours reports the
// validation errors.
//
//   node validation_mutations.js <graphql_validation_test> <test_schema.graphql> <runner> [count] [seed]

const fs = require('fs');
const { spawnSync } = require('child_process');
const graphql = require('./graphql_js.js');
const { buildReferenceSchema } = require('./reference_schema.js');
const { recordedCases } = require('./rule_cases.js');
const { generator, mutate, tokens, isDescriptionSyntaxError } = require('./mutate.js');

function referenceErrors(schema, query) {
  try {
    return graphql.validate(schema, graphql.parse(query)).map((e) => ({ message: e.message, locations: e.locations }));
  } catch (error) {
    if (!(error instanceof graphql.GraphQLError)) throw error;
    return [{ message: error.message, locations: error.locations }];
  }
}

function ourErrors(runner, schemaFile, queries) {
  const run = spawnSync(runner, ['--validate', schemaFile], {
    input: JSON.stringify(queries.map((query) => ({ query }))),
    encoding: 'utf8',
    maxBuffer: 1 << 28,
  });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`runner failed (status ${run.status}): ${run.stderr}`);
  return JSON.parse(run.stdout).map((answer) =>
    (answer.errors ?? []).map((e) => ({ message: e.message, locations: e.locations })));
}

function main() {
  const [binary, schemaFile, runner, countArg, seedArg] = process.argv.slice(2);
  if (!binary || !schemaFile || !runner) {
    console.error('usage: validation_mutations.js <graphql_validation_test> <test_schema.graphql> <runner> [count] [seed]');
    process.exit(2);
  }
  const count = Number(countArg ?? 3000);
  const seed = Number(seedArg ?? 20211026);
  const base = recordedCases(binary).map((c) => c.query).filter((q) => q.length < 400);
  const pool = [
    ...new Set(base.flatMap((q) => tokens(q).filter((t) => /^[A-Za-z_]/.test(t)))),
    '$a', '$b', '...', '@skip', '@include', '@onField', '@repeatable', '{', '}', '(', ')', ':', '!', '[', ']', '=',
    '1', '"s"', 'null', 'true', '1.5',
  ];
  const random = generator(seed);
  const queries = Array.from({ length: count }, () => mutate(random, base[random(base.length)], pool, 5));
  const schema = buildReferenceSchema(fs.readFileSync(schemaFile, 'utf8'));
  const ours = ourErrors(runner, schemaFile, queries);
  let passed = 0;
  let failed = 0;
  let skipped = 0;
  queries.forEach((query, i) => {
    const reference = referenceErrors(schema, query);
    if (JSON.stringify(ours[i]) === JSON.stringify(reference)) {
      passed++;
      return;
    }
    const thrownBySubscriptionCheck = reference.length === 1 && reference[0].message.startsWith('Argument "if" of required type');
    if (isDescriptionSyntaxError(reference) || isDescriptionSyntaxError(ours[i]) || thrownBySubscriptionCheck) {
      skipped++;
      return;
    }
    failed++;
    console.log(`FAIL ${query}\n  ours:       ${JSON.stringify(ours[i])}\n  graphql-js: ${JSON.stringify(reference)}`);
  });
  console.log(`graphql_validation_mutations: ${passed} passed, ${failed} failed, ${skipped} known differences (seed ${seed})`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
