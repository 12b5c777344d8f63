'use strict';
// The comparison peer of the read benchmark: the archive's read API as a Node
// server would usually serve it, with graphql-js 16 (graphql() over
// buildSchema), DataLoader 2 (fresh loaders per request for channels by name
// and characters by ID) and the official MongoDB driver, reading the same
// stored collections as our server. Keep-alive, no per-request logging,
// production mode.
//
// The schema is the server's own text (src/api/schema), with "logout():"
// written "logout:" as graphql-js wants it.
//
// Settings (environment):
//   PEER_MONGO_URI  the database server, e.g. mongodb://127.0.0.1:27017/?directConnection=true
//   PEER_DB         the database name
//   PEER_PORT       the port on 127.0.0.1 (0: any free one)
//   PEER_SCHEMA     the schema folder (default: the repository's src/api/schema)
// Prints "PORT <port>" on standard output once it serves; stops on SIGTERM or
// when standard input closes.
process.env.NODE_ENV = process.env.NODE_ENV || 'production';

const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const { buildSchema, graphql } = require('graphql');
const { MongoClient } = require('mongodb');
const { Archive, rootValue } = require('./archive');

// As the server's HTTP layer: a larger body is refused with 413.
const MAX_BODY_BYTES = 8 * 1024 * 1024;
const KEEP_ALIVE_MS = 60_000;

// root.graphql and types/*.graphql joined as the server joins them (each
// file's text on lines of its own), with empty argument lists taken out.
function serverSchemaText(folder) {
  const files = [path.join(folder, 'root.graphql')];
  const types = path.join(folder, 'types');
  for (const name of fs.readdirSync(types).sort()) if (name.endsWith('.graphql')) files.push(path.join(types, name));
  return files
    .map((file) => fs.readFileSync(file, 'utf8'))
    .map((text) => (text.endsWith('\n') ? text : `${text}\n`))
    .join('')
    .replace(/(\w+)\(\s*\)/g, '$1');
}

function readBody(request) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    request.on('data', (chunk) => {
      size += chunk.length;
      if (size > MAX_BODY_BYTES) {
        reject(Object.assign(new Error('request body too large'), { status: 413 }));
        request.destroy();
        return;
      }
      chunks.push(chunk);
    });
    request.on('end', () => resolve(Buffer.concat(chunks)));
    request.on('error', reject);
  });
}

function answer(response, status, type, text) {
  response.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(text) });
  response.end(text);
}

function handler(schema, root, archive) {
  return async (request, response) => {
    if (request.url.split('?')[0] !== '/graphql') return answer(response, 404, 'text/plain; charset=utf-8', '404 page not found\n');
    let body;
    try {
      body = JSON.parse(await readBody(request));
      if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new Error('the body is not a JSON object');
    } catch (error) {
      return answer(response, error.status ?? 400, 'text/plain; charset=utf-8', `${error.message}\n`);
    }
    const result = await graphql({
      schema,
      source: typeof body.query === 'string' ? body.query : '',
      rootValue: root,
      contextValue: archive.newContext(),
      variableValues: body.variables,
      operationName: body.operationName,
    });
    answer(response, 200, 'application/json', JSON.stringify(result));
  };
}

async function main() {
  const uri = process.env.PEER_MONGO_URI;
  const database = process.env.PEER_DB;
  if (!uri || !database) throw new Error('PEER_MONGO_URI and PEER_DB are required');
  const schemaFolder = process.env.PEER_SCHEMA || path.join(__dirname, '../../../../src/api/schema');
  const schema = buildSchema(serverSchemaText(schemaFolder));

  const client = await new MongoClient(uri).connect();
  const archive = new Archive(client.db(database));
  const server = http.createServer(handler(schema, rootValue(archive), archive));
  server.keepAliveTimeout = KEEP_ALIVE_MS;
  server.headersTimeout = KEEP_ALIVE_MS + 1000;

  const stop = () => {
    server.close(() => client.close().finally(() => process.exit(0)));
    server.closeAllConnections();
  };
  process.on('SIGTERM', stop);
  process.stdin.on('end', stop);
  process.stdin.resume();
  server.listen(Number(process.env.PEER_PORT || 0), '127.0.0.1', () => {
    process.stdout.write(`PORT ${server.address().port}\n`);
  });
}

main().catch((error) => {
  process.stderr.write(`peer: ${error.stack || error}\n`);
  process.exit(1);
});
