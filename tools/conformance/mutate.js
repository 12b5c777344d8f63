'use strict';
// Seeded mutations of GraphQL documents for the mutation tests: a few tokens
// replaced, dropped, doubled or inserted, drawn from a pool of words.

function tokens(query) {
  return query.match(/"(?:\\.|[^"\\])*"|[A-Za-z_$][A-Za-z0-9_]*|-?\d+(?:\.\d+)?(?:e\d+)?|\.\.\.|\S/g) ?? [];
}

// A repeatable pseudo-random source: random(n) is in [0, n).
function generator(seed) {
  let state = seed;
  return (n) => {
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    return state % n;
  };
}

function mutate(random, query, pool, maxEdits = 4) {
  const t = tokens(query);
  const edits = 1 + random(maxEdits);
  for (let e = 0; e < edits && t.length > 0; e++) {
    const at = random(t.length);
    switch (random(4)) {
      case 0: t[at] = pool[random(pool.length)]; break;
      case 1: t.splice(at, 1); break;
      case 2: t.splice(at, 0, t[at]); break;
      default: t.splice(at, 0, pool[random(pool.length)]); break;
    }
  }
  return t.join(' ');
}

// graphql-js 16.15 reads descriptions on operations, fragments and variable
// definitions, which the October 2021 grammar our engine follows does not
// have: their syntax errors differ in wording and place.
function isDescriptionSyntaxError(errors) {
  return (errors ?? []).some((e) => e.message.startsWith('Syntax Error') && /description|String "/.test(e.message));
}

module.exports = { tokens, generator, mutate, isDescriptionSyntaxError };
