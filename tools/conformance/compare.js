'use strict';
// Shared by the conformance tests: running requests through graphql-js and
// through our engine's runner, and comparing answers.

const { spawnSync } = require('child_process');
const path = require('path');
const { graphqlSync } = require('./graphql_js.js');
const { makeRoot } = require('./resolvers.js');
const { schemaPath } = require('./reference_schema.js');

const dataPath = path.join(__dirname, 'data.json');

// graphql-js's answer as JSON (errors as their JSON form).
function runReference(schema, request) {
  const result = graphqlSync({
    schema,
    source: request.query,
    rootValue: makeRoot(),
    variableValues: request.variables,
    operationName: request.operationName,
  });
  return JSON.parse(JSON.stringify(result));
}

// How our runner's resolvers hand over their values (runner.cpp): every
// request is compared in each of them.
const modes = ['inline', 'blocking', 'deferred', 'waiting', 'mixed'];

// Our engine's answers for a batch of requests, from one run of the runner.
function runOurs(runner, requests, mode = 'inline') {
  const input = JSON.stringify(
    requests.map((r) => ({ query: r.query, variables: r.variables ?? {}, operationName: r.operationName ?? '' })),
  );
  const run = spawnSync(runner, ['--mode', mode, schemaPath, dataPath], { input, maxBuffer: 64 << 20, encoding: 'utf8' });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`runner failed (status ${run.status}): ${run.stderr}`);
  const answers = JSON.parse(run.stdout);
  if (!Array.isArray(answers) || answers.length !== requests.length) {
    throw new Error(`runner gave ${answers.length} answers for ${requests.length} requests`);
  }
  return answers;
}

// Differences between two answers, as lines of text (none: they agree).
// Data must be equal with keys in the same order; errors must be equal in
// order, each with the same message, path and locations (present in both or
// in neither). With messages off only whether there are errors is compared.
function compareAnswers(ours, reference, { messages = true } = {}) {
  const problems = [];
  if (('data' in ours) !== ('data' in reference)) {
    problems.push(`data ${'data' in ours ? 'present' : 'absent'} in ours, ${'data' in reference ? 'present' : 'absent'} in graphql-js`);
  } else if (JSON.stringify(ours.data) !== JSON.stringify(reference.data)) {
    problems.push(`data differs:\n    ours:       ${JSON.stringify(ours.data)}\n    graphql-js: ${JSON.stringify(reference.data)}`);
  }
  const ourErrors = ours.errors ?? [];
  const referenceErrors = reference.errors ?? [];
  if ((ourErrors.length === 0) !== (referenceErrors.length === 0)) {
    problems.push(`errors: ${JSON.stringify(ourErrors)} against graphql-js ${JSON.stringify(referenceErrors)}`);
    return problems;
  }
  if (!messages) return problems;
  const shape = (error) => JSON.stringify([error.message, error.path ?? null, error.locations ?? null]);
  const length = Math.max(ourErrors.length, referenceErrors.length);
  for (let i = 0; i < length; i++) {
    const a = ourErrors[i];
    const b = referenceErrors[i];
    if (a && b && shape(a) === shape(b)) continue;
    problems.push(`error ${i}:\n    ours:       ${a ? shape(a) : '(none)'}\n    graphql-js: ${b ? shape(b) : '(none)'}`);
  }
  return problems;
}

module.exports = { runReference, runOurs, compareAnswers, dataPath, modes };
