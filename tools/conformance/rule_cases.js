#!/usr/bin/env node
'use strict';
// Checks the validation rule tables of our unit tests against graphql-js:
// runs the test binary with TALDEX_VALIDATION_CASES_OUT so that it records
// every case (rule, query, expected errors), then validates each query with
// graphql-js's rule of that name over the same test schema. The expected
// errors must be exactly graphql-js's (messages, order and locations).
//
//   node rule_cases.js <graphql_validation_test> <test_schema.graphql>

const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const graphql = require('./graphql_js.js');

// The cases of the unit tables, as the test binary records them.
function recordedCases(binary) {
  const out = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'rule-cases-')), 'cases.jsonl');
  const run = spawnSync(binary, ['--gtest_brief=1'], {
    env: { ...process.env, TALDEX_VALIDATION_CASES_OUT: out },
    encoding: 'utf8',
  });
  if (run.error) throw run.error;
  if (!fs.existsSync(out)) {
    console.error(`the test binary recorded no cases:\n${run.stdout}${run.stderr}`);
    process.exit(1);
  }
  const cases = fs.readFileSync(out, 'utf8').trim().split('\n').map((line) => JSON.parse(line));
  fs.rmSync(path.dirname(out), { recursive: true });
  return cases;
}

function main() {
  const [binary, schemaFile] = process.argv.slice(2);
  if (!binary || !schemaFile) {
    console.error('usage: rule_cases.js <graphql_validation_test> <test_schema.graphql>');
    process.exit(2);
  }
  const schema = graphql.buildSchema(fs.readFileSync(schemaFile, 'utf8'));
  const cases = recordedCases(binary);

  let passed = 0;
  let failed = 0;
  for (const c of cases) {
    const rule = graphql[`${c.rule}Rule`];
    if (!rule) {
      failed++;
      console.log(`FAIL ${c.rule}: graphql-js has no rule of that name`);
      continue;
    }
    const errors = graphql.validate(schema, graphql.parse(c.query), [rule]).map((e) => ({
      message: e.message,
      locations: e.locations ?? [],
    }));
    if (JSON.stringify(errors) === JSON.stringify(c.errors)) {
      passed++;
      continue;
    }
    failed++;
    console.log(`FAIL ${c.rule} / ${c.name}\n  query: ${c.query}`);
    console.log(`  table:      ${JSON.stringify(c.errors)}`);
    console.log(`  graphql-js: ${JSON.stringify(errors)}`);
  }
  console.log(`graphql_validation_rule_tables: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

if (require.main === module) main();

module.exports = { recordedCases };
