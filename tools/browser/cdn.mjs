// Answers a page's requests for files of public CDNs from the npm packages in
// node_modules, because the test machine cannot reach any CDN.
//
// A CDN address names a package, its version and a file in it:
//   https://cdn.jsdelivr.net/npm/<name>@<version>/<file>
//   https://unpkg.com/<name>@<version>/<file>
// (scoped names as @scope/name). It is answered with node_modules/<name>/<file>
// when the installed package has exactly that version; the bytes are the
// released package's, so the page's Subresource Integrity check passes as it
// would against the CDN. Every other request that leaves the server under test
// is refused and recorded, so the test fails loudly instead of waiting on the
// network.
import { readFile, realpath } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
export const modulesDir = path.join(here, "node_modules");

const cdnPrefixes = [
  { host: "cdn.jsdelivr.net", prefix: "/npm/" },
  { host: "unpkg.com", prefix: "/" },
];

const contentTypes = {
  ".js": "application/javascript; charset=utf-8",
  ".mjs": "application/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".map": "application/json; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
};

// A package name as npm allows it (so never "." or ".." or a path).
const npmName = /^(?:@[a-z0-9-~][a-z0-9-._~]*\/)?[a-z0-9-~][a-z0-9-._~]*$/;

// {name, version, file} of a CDN address, or null when it names none.
export function parseCdnUrl(address) {
  let url;
  try {
    url = new URL(address);
  } catch {
    return null;
  }
  if (url.protocol !== "https:") return null;
  const cdn = cdnPrefixes.find((c) => c.host === url.hostname);
  if (!cdn || !url.pathname.startsWith(cdn.prefix)) return null;
  let rest;
  try {
    rest = decodeURIComponent(url.pathname.slice(cdn.prefix.length));
  } catch {
    return null;
  }
  const match = /^((?:@[^/@]+\/)?[^/@]+)@([^/]+)\/(.+)$/.exec(rest);
  if (!match) return null;
  const [, name, version, file] = match;
  if (!npmName.test(name)) return null;
  return { name, version, file };
}

// The file of node_modules that answers the address, or an error text.
export async function packageFile(address) {
  const wanted = parseCdnUrl(address);
  if (!wanted) return { error: "not a CDN address of a package, version and file" };
  const packageDir = path.join(modulesDir, wanted.name);
  let installed;
  try {
    installed = JSON.parse(await readFile(path.join(packageDir, "package.json"), "utf8")).version;
  } catch {
    return { error: `package ${wanted.name} is not installed (tools/browser/install.sh)` };
  }
  if (installed !== wanted.version) {
    return { error: `${wanted.name}@${wanted.version} asked for, ${installed} installed` };
  }
  let file;
  try {
    file = await realpath(path.join(packageDir, wanted.file));
  } catch {
    return { error: `${wanted.name}@${wanted.version} has no file ${wanted.file}` };
  }
  const root = await realpath(packageDir);
  if (!file.startsWith(root + path.sep)) return { error: `${wanted.file} lies outside ${wanted.name}` };
  return { file, contentType: contentTypes[path.extname(file)] ?? "application/octet-stream" };
}

// Routes every request of the browser context: those for allowedOrigin go on
// to the server, CDN files come from the packages, everything else is aborted.
// Returns the record: served (CDN address -> package file) and outside (refused
// addresses with the reason). hold(address) may return a promise that delays
// a CDN answer until it settles.
export async function routeOutsideRequests(context, allowedOrigin, { hold } = {}) {
  const record = { served: {}, outside: [] };
  await context.route("**/*", async (route) => {
    const address = route.request().url();
    if (new URL(address).origin === allowedOrigin) return route.fallback();
    const found = await packageFile(address);
    if (found.error) {
      record.outside.push({ url: address, reason: found.error });
      return route.abort("blockedbyclient");
    }
    if (hold) await hold(address);
    record.served[address] = path.relative(modulesDir, found.file);
    return route.fulfill({
      status: 200,
      // crossorigin="anonymous" makes these CORS requests, as the CDN answers them.
      headers: { "content-type": found.contentType, "access-control-allow-origin": "*" },
      body: await readFile(found.file),
    });
  });
  return record;
}
