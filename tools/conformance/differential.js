#!/usr/bin/env node
'use strict';
// Differential test: every request of corpus.js runs through graphql-js and
// through our engine (the runner built by CMakeLists.txt), with our resolvers
// in each of their modes (at once, blocking, deferred, waiting, mixed); the
// answers must agree. Valid requests: the same data and the same errors in
// the same order, with their paths and locations. Invalid requests: both
// validators reject them, with the same messages. A case with a `departure`
// (the reason our engine answers otherwise) is compared with its `expected`
// answer, or with graphql-js's answer after its `adjust`ment.
//
//   node differential.js <runner>        exits 1 on any mismatch

const { referenceSchema } = require('./reference_schema.js');
const { runReference, runOurs, compareAnswers, modes } = require('./compare.js');
const corpus = require('./corpus.js');

function main() {
  const runner = process.argv[2];
  if (!runner) {
    console.error('usage: differential.js <runner>');
    process.exit(2);
  }
  const schema = referenceSchema();
  const cases = [
    ...corpus.valid.map((c) => ({ ...c, kind: 'valid' })),
    ...corpus.invalid.map((c) => ({ ...c, kind: 'invalid' })),
  ];
  const references = cases.map((c) => {
    let reference = c.expected ?? runReference(schema, c);
    if (c.adjust) reference = c.adjust(reference);
    return reference;
  });
  let passed = 0;
  let failed = 0;
  const departures = cases.filter((c) => c.departure).length;
  for (const mode of modes) {
    const ours = runOurs(runner, cases, mode);
    cases.forEach((c, i) => {
      const reference = references[i];
      const problems = compareAnswers(ours[i], reference);
      if (c.kind === 'invalid' && (reference.data !== undefined || !reference.errors)) {
        problems.push('graphql-js accepts this request of the invalid corpus');
      }
      if (c.kind === 'invalid' && (ours[i].data !== undefined || !ours[i].errors)) {
        problems.push('our engine accepts this request of the invalid corpus');
      }
      if (problems.length === 0) {
        passed++;
        return;
      }
      failed++;
      console.log(`FAIL [${c.kind}, ${mode}] ${c.name}\n  query: ${c.query.trim().replace(/\s+/g, ' ')}`);
      for (const p of problems) console.log(`  ${p}`);
    });
  }
  console.log(`graphql_differential: ${passed} passed, ${failed} failed over ${modes.length} modes ` +
    `(${departures} cases compared with our documented answer)`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
