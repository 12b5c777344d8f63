#!/usr/bin/env node
'use strict';
// Introspection round trip: our engine answers graphql-js's standard
// introspection query for the conformance schema; graphql-js must accept the
// answer (buildClientSchema), the schema it describes must print exactly as
// graphql-js prints the same schema text, and the answer must equal
// graphql-js's own answer (types and possible types taken in name order, as
// the GraphQL specification leaves their order open).
//
// With --schema, the schema is instead the files given, joined as the
// server joins its schema files (each on a new line), and served with root
// fields that answer null (runner --introspect).
//
//   node introspection.js <runner> [--schema <file.graphql>...]        exits 1 on any mismatch

const { buildClientSchema, getIntrospectionQuery, lexicographicSortSchema, printSchema } = require('./graphql_js.js');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { referenceSchema, buildReferenceSchema, referenceSdl } = require('./reference_schema.js');
const { runReference, runOurs } = require('./compare.js');

// The files joined as the server joins its schema files.
function joinSchemaFiles(files) {
  return files.map((f) => fs.readFileSync(f, 'utf8')).map((t) => (t === '' || t.endsWith('\n') ? t : `${t}\n`)).join('');
}

// Our answers for the requests over an arbitrary schema text.
function introspectOurs(runner, sdl, requests) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'introspection-'));
  const file = path.join(dir, 'schema.graphql');
  fs.writeFileSync(file, sdl);
  try {
    const run = spawnSync(runner, ['--introspect', file], { input: JSON.stringify(requests), encoding: 'utf8',
      maxBuffer: 1 << 26 });
    if (run.error) throw run.error;
    if (run.status !== 0) throw new Error(`runner failed (status ${run.status}): ${run.stderr}`);
    return JSON.parse(run.stdout);
  } finally {
    fs.rmSync(dir, { recursive: true });
  }
}

function byName(a, b) {
  return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
}

// Puts the parts of an introspection answer whose order is free into name order.
function normalise(answer) {
  const copy = JSON.parse(JSON.stringify(answer));
  const schema = copy.data && copy.data.__schema;
  if (schema) {
    schema.types.sort(byName);
    for (const type of schema.types) if (type.possibleTypes) type.possibleTypes.sort(byName);
  }
  return copy;
}

// graphql-js 16.15's own introspection types carry additions made after the
// October 2021 specification that our engine follows: __Type.isOneOf,
// __Directive.isDeprecated and deprecationReason, the includeDeprecated
// argument of __Schema.directives, and the DIRECTIVE_DEFINITION location.
// They are taken out of the reference answer before the comparison.
function withoutLaterAdditions(answer) {
  const copy = JSON.parse(JSON.stringify(answer));
  const schema = copy.data && copy.data.__schema;
  if (!schema) return copy;
  const drop = { __Type: ['isOneOf'], __Directive: ['isDeprecated', 'deprecationReason'] };
  for (const type of schema.types) {
    if (drop[type.name] && type.fields) type.fields = type.fields.filter((f) => !drop[type.name].includes(f.name));
    if (type.name === '__Schema' && type.fields) {
      for (const field of type.fields) if (field.name === 'directives') field.args = [];
    }
    if (type.name === '__DirectiveLocation' && type.enumValues) {
      type.enumValues = type.enumValues.filter((v) => v.name !== 'DIRECTIVE_DEFINITION');
    }
  }
  return copy;
}

// The first line where two texts differ, with a little context.
function firstDifference(ours, theirs) {
  const a = ours.split('\n');
  const b = theirs.split('\n');
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    if (a[i] !== b[i]) return `line ${i + 1}:\n    ours:       ${a[i]}\n    graphql-js: ${b[i]}`;
  }
  return '';
}

function main() {
  const runner = process.argv[2];
  if (!runner) {
    console.error('usage: introspection.js <runner>');
    process.exit(2);
  }
  const at = process.argv.indexOf('--schema');
  const files = at > 0 ? process.argv.slice(at + 1) : [];
  const sdl = files.length > 0 ? joinSchemaFiles(files) : null;
  const schema = sdl === null ? referenceSchema() : buildReferenceSchema(referenceSdl(sdl));
  // The standard query leaves out some of the schema (specifiedByURL among
  // them): read back, our answer must give what graphql-js's own answer gives.
  // With all options it must give the whole schema.
  const variants = [
    { name: 'standard', options: {}, whole: false },
    { name: 'all options', options: { descriptions: true, specifiedByUrl: true, directiveIsRepeatable: true,
      schemaDescription: true, inputValueDeprecation: true }, whole: true },
  ];
  const requests = variants.map((v) => ({ query: getIntrospectionQuery(v.options), operationName: 'IntrospectionQuery' }));
  const ours = sdl === null ? runOurs(runner, requests) : introspectOurs(runner, sdl, requests);
  let passed = 0;
  let failed = 0;
  const check = (name, problem) => {
    if (!problem) {
      passed++;
      return;
    }
    failed++;
    console.log(`FAIL ${name}: ${problem}`);
  };

  variants.forEach((variant, i) => {
    const answer = ours[i];
    if (answer.errors || !answer.data) {
      check(`${variant.name}: answer`, `errors ${JSON.stringify(answer.errors)}`);
      return;
    }
    let client;
    try {
      client = buildClientSchema(answer.data);
      check(`${variant.name}: buildClientSchema`, '');
    } catch (error) {
      check(`${variant.name}: buildClientSchema`, error.message);
      return;
    }
    const reference = runReference(schema, { ...requests[i], operationName: undefined });
    const printedOurs = printSchema(lexicographicSortSchema(client));
    const printedTheirs = printSchema(lexicographicSortSchema(variant.whole ? schema : buildClientSchema(reference.data)));
    check(`${variant.name}: printSchema`, printedOurs === printedTheirs ? '' : firstDifference(printedOurs, printedTheirs));
    const a = JSON.stringify(normalise(answer), null, 1);
    const b = JSON.stringify(normalise(withoutLaterAdditions(reference)), null, 1);
    check(`${variant.name}: introspection answer`, a === b ? '' : firstDifference(a, b));
  });
  console.log(`graphql_introspection${sdl === null ? '' : ` (${files.length} schema files)`}: ${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

main();
