// Runs graphql-http's audit of GraphQL-over-HTTP servers against one URL and
// prints one line per audit: its status (ok, notice, warn, error), its id and
// name, and for a failure the reason. Exits 1 when any audit gave a warning or
// an error; notices (a MAY the server does not do) are fine.
//
//   node tools/http_audit/audit.mjs http://127.0.0.1:17000/graphql
import { auditServer } from "graphql-http";

const url = process.argv[2];
if (!url) {
  console.error("usage: node audit.mjs URL");
  process.exit(2);
}
const results = await auditServer({ url });
let failed = 0;
for (const result of results) {
  const reason = result.status === "ok" ? "" : ` -- ${result.reason}`;
  console.log(`${result.status} ${result.id} ${result.name}${reason}`);
  if (result.status === "warn" || result.status === "error") failed++;
}
console.log(`audits: ${results.length} run, ${failed} with a warning or an error`);
process.exit(failed > 0 ? 1 : 0);
