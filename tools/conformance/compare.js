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

// Our engine's answers for a batch of requests, from one run of the runner.
function runOurs(runner, requests) {
  const input = JSON.stringify(
    requests.map((r) => ({ query: r.query, variables: r.variables ?? {}, operationName: r.operationName ?? '' })),
  );
  const run = spawnSync(runner, [schemaPath, dataPath], { input, maxBuffer: 64 << 20, encoding: 'utf8' });
  if (run.error) throw run.error;
  if (run.status !== 0) throw new Error(`runner failed (status ${run.status}): ${run.stderr}`);
  const answers = JSON.parse(run.stdout);
  if (!Array.isArray(answers) || answers.length !== requests.length) {
    throw new Error(`runner gave ${answers.length} answers for ${requests.length} requests`);
  }
  return answers;
}

function errorKey(error) {
  return JSON.stringify([error.message, error.path ?? null]);
}

// Differences between two answers, as lines of text (none: they agree).
// Data must be equal with keys in the same order; errors may come in any
// order, and their locations are compared where both give them.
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
  const unmatched = [...referenceErrors];
  for (const error of ourErrors) {
    const at = unmatched.findIndex((e) => errorKey(e) === errorKey(error));
    if (at < 0) {
      problems.push(`error only in ours: ${JSON.stringify(error)}`);
      continue;
    }
    const [match] = unmatched.splice(at, 1);
    if (error.locations && match.locations && JSON.stringify(error.locations) !== JSON.stringify(match.locations)) {
      problems.push(`locations of "${error.message}": ours ${JSON.stringify(error.locations)}, graphql-js ${JSON.stringify(match.locations)}`);
    }
  }
  for (const error of unmatched) problems.push(`error only in graphql-js: ${JSON.stringify(error)}`);
  return problems;
}

module.exports = { runReference, runOurs, compareAnswers, dataPath };
