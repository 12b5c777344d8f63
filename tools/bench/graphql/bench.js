// graphql-js 16 on the same schema, data and query as graphql_bench.cpp:
// parse, validate, execute (default resolvers over plain objects) and
// JSON.stringify, repeated; prints the mean time per request in microseconds.
const path = require('path');
const { graphql, buildSchema } = require(path.join(process.argv[2], 'graphql'));

const schema = buildSchema(`
type Query { items: [Item!]! }
enum Kind { BOOK FILM GAME }
type Item {
  id: ID!
  name: String!
  rank: Int!
  score: Float!
  active: Boolean!
  kind: Kind!
  note: String
}
`);
const kinds = ['BOOK', 'FILM', 'GAME'];
const items = [];
for (let i = 0; i < 2000; ++i) {
  items.push({ id: `item-${i}`, name: `Item number ${i}`, rank: i, score: i * 0.5 + 0.25, active: i % 2 === 0,
               kind: kinds[i % 3], note: i % 4 === 0 ? null : `note ${i}` });
}
const root = { items: () => items };
const source = '{ items { id name rank score active kind note } }';

async function once() {
  const result = await graphql({ schema, source, rootValue: root });
  if (result.errors) throw new Error(JSON.stringify(result.errors));
  return JSON.stringify(result).length;
}

(async () => {
  for (let i = 0; i < 200; ++i) await once();  // warm up the JIT
  const runs = Number(process.argv[3] || 500);
  const start = process.hrtime.bigint();
  for (let i = 0; i < runs; ++i) await once();
  const elapsed = Number(process.hrtime.bigint() - start) / 1e3 / runs;
  console.log(JSON.stringify({ us_per_request: elapsed }));
})();
