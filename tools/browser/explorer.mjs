// Drives the explorer page of a running server in Debian's chromium, headless,
// and reports what a person would see, scenario by scenario, as JSON on
// standard output. The black-box test (tests/e2e/test_explorer.py) starts the
// server and judges the report.
//
//   node explorer.mjs '{"url": "http://127.0.0.1:17000", "scenarios": ["drawn"],
//                       "artifacts": "build/artifacts/explorer", "cookie": "<session ID>",
//                       "query": "{ session { user { id } } }"}'
//
// Every scenario runs in a browser of its own with a new empty profile. The
// page's CDN files are answered from the npm packages of tools/browser
// (cdn.mjs); any other request away from the server is refused and reported.
// Each scenario reports its console errors, uncaught page errors, refused
// requests and the requests that reached "/graphql", and saves a screenshot
// <artifacts>/<scenario>.png.
import { mkdtemp, mkdir, rm } from "node:fs/promises";
import { execFileSync } from "node:child_process";
import os from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { routeOutsideRequests } from "./cdn.mjs";

// Guards against a page that never gets there, not measures: a drawn page
// takes well under a second here.
const DRAW_GUARD_MS = 15000;
const ANSWER_GUARD_MS = 15000;
// GraphiQL 0.10.2 debounces query edits by this much.
const EDIT_DEBOUNCE_MS = 100;

const job = JSON.parse(process.argv[2] ?? "{}");
// What the running scenario is doing, for the report of one that got stuck.
const progress = { step: "" };
function step(text) {
  progress.step = text;
}
const origin = new URL(job.url).origin;

// Debian's chromium: the TALDEX_CHROMIUM setting, else the one on PATH.
function chromiumPath() {
  if (process.env.TALDEX_CHROMIUM) return process.env.TALDEX_CHROMIUM;
  try {
    return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
  } catch {
    return "/usr/bin/chromium";
  }
}

// The profile folder goes in as the first argument of launchPersistentContext,
// which hands it to chromium as --user-data-dir.
function launchArgs() {
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  // The sandbox needs an unprivileged user; as root chromium refuses to start with it.
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  return args;
}

// A browser with a new empty profile, its requests routed, its events recorded.
async function openBrowser(scenario, options = {}) {
  step("launching chromium");
  const userDataDir = await mkdtemp(path.join(os.tmpdir(), "taldex-explorer-"));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath(),
    headless: true,
    args: launchArgs(),
    javaScriptEnabled: options.javaScriptEnabled ?? true,
    serviceWorkers: "block",
    viewport: { width: 1280, height: 800 },
  });
  const record = await routeOutsideRequests(context, origin, { hold: options.hold });
  if (options.graphqlRoute) await context.route(`${origin}/graphql`, options.graphqlRoute);
  if (options.cookie) {
    await context.addCookies([{ name: "orvane_session", value: options.cookie, url: origin, httpOnly: true }]);
  }
  const page = context.pages()[0] ?? (await context.newPage());
  const seen = { consoleErrors: [], pageErrors: [], graphqlRequests: [] };
  page.on("console", (message) => {
    if (message.type() === "error") seen.consoleErrors.push({ text: message.text(), url: message.location().url });
  });
  page.on("pageerror", (error) => seen.pageErrors.push(String(error.stack || error)));
  page.on("request", async (request) => {
    if (request.url() !== `${origin}/graphql`) return;
    const headers = await request.allHeaders();
    seen.graphqlRequests.push({ method: request.method(), cookie: headers.cookie ?? "", body: request.postData() });
  });
  const close = async (extra) => {
    step("taking the screenshot and closing the browser");
    await mkdir(job.artifacts, { recursive: true });
    await page.screenshot({ path: path.join(job.artifacts, `${scenario}.png`) });
    await context.close();
    await rm(userDataDir, { recursive: true, force: true });
    return { ...extra, ...seen, served: record.served, outside: record.outside };
  };
  return { page, close };
}

async function waitDrawn(page) {
  step("waiting for GraphiQL to draw");
  await page.waitForSelector(".graphiql-container .query-editor .CodeMirror", { timeout: DRAW_GUARD_MS });
}

function editorText(page, selector) {
  return page.evaluate((s) => document.querySelector(s)?.CodeMirror?.getValue() ?? null, selector);
}

// Types query into the query editor as a person would, runs it with the run
// button and waits for the result pane to show something.
async function runTypedQuery(page, query) {
  step("typing the query");
  await page.click(".query-editor .CodeMirror");
  await page.keyboard.press("Control+A");
  await page.keyboard.press("Delete");
  await page.keyboard.type(query);
  const typed = await editorText(page, ".query-editor .CodeMirror");
  // GraphiQL takes an edit 100 ms after the last keystroke (debounced), as a
  // person's pause before the click allows. A page timer set now with a longer
  // delay fires after that one, so the run below sends the typed query.
  await page.evaluate((ms) => new Promise((resolve) => setTimeout(resolve, ms)), EDIT_DEBOUNCE_MS + 50);
  step("running the query and waiting for its answer");
  await page.click(".execute-button");
  await page.waitForFunction(
    () => (document.querySelector(".result-window .CodeMirror")?.CodeMirror?.getValue() ?? "").trim() !== "",
    null,
    { timeout: ANSWER_GUARD_MS },
  );
  return { typed, result: await editorText(page, ".result-window .CodeMirror") };
}

const scenarios = {
  // The page as it stands before any script runs: the scripts are disabled.
  async before_scripts() {
    const { page, close } = await openBrowser("before_scripts", { javaScriptEnabled: false });
    step("loading the page without scripts");
    const response = await page.goto(job.url, { waitUntil: "load" });
    const html = await response.text();
    const container = await page.evaluate(() => {
      const element = document.getElementById("graphiql");
      if (!element) return null;
      const box = element.getBoundingClientRect();
      return { text: element.innerText, width: box.width, height: box.height, bodyChildren: document.body.children.length };
    });
    return close({ status: response.status(), html, container, viewport: page.viewportSize() });
  },

  // The page while its scripts are still on their way: their answers are held
  // back until the text of the container has been read.
  async while_scripts_load() {
    let release;
    const released = new Promise((resolve) => (release = resolve));
    const { page, close } = await openBrowser("while_scripts_load", {
      hold: (address) => (address.endsWith(".js") ? released : undefined),
    });
    step("loading the page with its scripts held back");
    await page.goto(job.url, { waitUntil: "commit" });
    const shown = await page
      .waitForFunction(() => document.getElementById("graphiql")?.innerText ?? null, null, { timeout: 3000 })
      .then((handle) => handle.jsonValue())
      .catch(() => null);
    release();
    await waitDrawn(page);
    return close({ shown });
  },

  // GraphiQL drawn from the packages, with its schema read by introspection.
  async drawn() {
    const { page, close } = await openBrowser("drawn");
    const started = Date.now();
    step("loading the page");
    await page.goto(job.url);
    await waitDrawn(page);
    const drawnAfterMs = Date.now() - started;
    const title = await page.title();
    return close({ drawnAfterMs, title });
  },

  async typed_query() {
    const { page, close } = await openBrowser("typed_query");
    step("loading the page");
    await page.goto(job.url);
    await waitDrawn(page);
    return close(await runTypedQuery(page, job.query));
  },

  // The documentation explorer opened on the query type.
  async docs() {
    const { page, close } = await openBrowser("docs");
    step("loading the page");
    await page.goto(job.url);
    await waitDrawn(page);
    step("opening the documentation explorer");
    await page.click(".docExplorerShow");
    const queryLink = page.locator(".doc-explorer-contents .doc-category-item", { hasText: "query:" }).locator(".type-name");
    await queryLink.waitFor({ timeout: ANSWER_GUARD_MS });
    const rootType = await queryLink.innerText();
    await queryLink.click();
    await page.waitForSelector(".doc-explorer-contents .field-name", { timeout: ANSWER_GUARD_MS });
    const title = await page.locator(".doc-explorer-title").innerText();
    const fields = await page.locator(".doc-explorer-contents .field-name").allInnerTexts();
    return close({ rootType, title, fields });
  },

  // A browser holding a session cookie runs a query that shows its user.
  async session_cookie() {
    const { page, close } = await openBrowser("session_cookie", { cookie: job.cookie });
    step("loading the page");
    await page.goto(job.url);
    await waitDrawn(page);
    return close(await runTypedQuery(page, job.sessionQuery));
  },

  // A query whose answer is not JSON (a proxy's error page): the answer is
  // routed once to plain text.
  async raw_answer_to_query() {
    let introspected = false;
    const { page, close } = await openBrowser("raw_answer_to_query", {
      graphqlRoute: async (route) => {
        if (!introspected) {
          introspected = true;
          return route.fallback();
        }
        return route.fulfill({ status: 502, contentType: "text/plain; charset=utf-8", body: job.rawText });
      },
    });
    step("loading the page");
    await page.goto(job.url);
    await waitDrawn(page);
    return close(await runTypedQuery(page, job.query));
  },

  // The same for the introspection query that GraphiQL sends as it starts.
  async raw_answer_to_introspection() {
    const { page, close } = await openBrowser("raw_answer_to_introspection", {
      graphqlRoute: (route) =>
        route.fulfill({ status: 502, contentType: "text/plain; charset=utf-8", body: job.rawText }),
    });
    step("loading the page");
    await page.goto(job.url);
    await waitDrawn(page);
    await page.waitForFunction(
      () => (document.querySelector(".result-window .CodeMirror")?.CodeMirror?.getValue() ?? "") !== "",
      null,
      { timeout: ANSWER_GUARD_MS },
    );
    return close({ result: await editorText(page, ".result-window .CodeMirror") });
  },
};

// A scenario still running after this long is reported as stuck, with the
// last thing it was doing, instead of hanging the test.
const SCENARIO_GUARD_MS = 60000;

function stuckAfter(ms, name) {
  let timer;
  const promise = new Promise((resolve) => {
    timer = setTimeout(() => resolve({ error: `${name} stuck after ${ms} ms; last step: ${progress.step}` }), ms);
  });
  return { promise, cancel: () => clearTimeout(timer) };
}

const report = {};
for (const name of job.scenarios ?? Object.keys(scenarios)) {
  if (!scenarios[name]) {
    report[name] = { error: `no scenario ${name}` };
    continue;
  }
  const guard = stuckAfter(SCENARIO_GUARD_MS, name);
  progress.step = "starting";
  try {
    report[name] = await Promise.race([scenarios[name](), guard.promise]);
  } catch (error) {
    report[name] = { error: `${String(error.stack || error)}\nlast step: ${progress.step}` };
  }
  guard.cancel();
}
process.stdout.write(JSON.stringify(report, null, 2) + "\n");
// A stuck browser must not keep the process alive.
process.exit(0);
