"""The explorer page in a real browser: Debian's chromium, headless, driven by
playwright-core (tools/browser/explorer.mjs) against the running server.

The page names a public CDN, which the test machine cannot reach: the driver
answers those requests from the npm packages of the same versions and refuses
every other request that leaves the server, so a page that needs the outside
world fails here loudly. Screenshots of every scenario are kept under
$TALDEX_ARTIFACTS_DIR/explorer (default build/artifacts/explorer).
"""

import datetime
import json
import os
import secrets
import shutil
import subprocess

import pytest
import requests

from helpers import unavailable

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BROWSER_DIR = os.path.join(ROOT, "tools", "browser")
DRIVER = os.path.join(BROWSER_DIR, "explorer.mjs")
ARTIFACTS = os.path.join(os.environ.get("TALDEX_ARTIFACTS_DIR", os.path.join(ROOT, "build", "artifacts")), "explorer")
# A guard against a wedged browser, not a measure.
DRIVER_GUARD_SECONDS = 120

QUERY = "{ session { user { id permissions } } channels { name } }"
SESSION_QUERY = "{ session { user { id permissions } } }"
RAW_TEXT = "upstream unavailable: try again later"

# The files the page names on its CDN, and the package files that answer them.
PAGE_ASSETS = {
    "https://cdn.jsdelivr.net/npm/graphiql@0.10.2/graphiql.css": "graphiql/graphiql.css",
    "https://cdn.jsdelivr.net/npm/whatwg-fetch@1.1.0/fetch.js": "whatwg-fetch/fetch.js",
    "https://cdn.jsdelivr.net/npm/react@15.5.4/dist/react.min.js": "react/dist/react.min.js",
    "https://cdn.jsdelivr.net/npm/react-dom@15.5.4/dist/react-dom.min.js": "react-dom/dist/react-dom.min.js",
    "https://cdn.jsdelivr.net/npm/graphiql@0.10.2/graphiql.min.js": "graphiql/graphiql.min.js",
}


@pytest.fixture(scope="module")
def browser_tools():
    if not os.path.isdir(os.path.join(BROWSER_DIR, "node_modules", "playwright-core")):
        unavailable("tools/browser/node_modules is missing; run tools/browser/install.sh")
    chromium = os.environ.get("TALDEX_CHROMIUM") or shutil.which("chromium")
    if not chromium or not os.access(chromium, os.X_OK):
        unavailable("no chromium on PATH (Debian package chromium) and TALDEX_CHROMIUM not set")
    if shutil.which("node") is None:
        unavailable("node is not installed")


def run_scenario(server, name, **job):
    """Runs one scenario of the driver; returns its report."""
    job = {"url": server.url, "scenarios": [name], "artifacts": ARTIFACTS, "query": QUERY,
           "sessionQuery": SESSION_QUERY, "rawText": RAW_TEXT, **job}
    try:
        finished = subprocess.run(["node", DRIVER, json.dumps(job)], cwd=BROWSER_DIR, capture_output=True,
                                  text=True, timeout=DRIVER_GUARD_SECONDS)
    except subprocess.TimeoutExpired as stuck:
        pytest.fail(f"the driver did not finish {name} within {DRIVER_GUARD_SECONDS} s:\n{stuck.stderr}")
    assert finished.returncode == 0, f"the driver failed:\n{finished.stderr}"
    report = json.loads(finished.stdout)[name]
    assert "error" not in report, report["error"]
    assert os.path.isfile(os.path.join(ARTIFACTS, f"{name}.png"))
    return report


def assert_clean(report, failed_graphql_loads=0):
    """No request left the machine, no script failed, nothing was logged as an
    error, apart from the browser's own line for each /graphql answer that the
    scenario made fail on purpose."""
    assert report["outside"] == []
    assert report["pageErrors"] == []
    expected = [e for e in report["consoleErrors"]
                if e["url"].endswith("/graphql") and e["text"].startswith("Failed to load resource")]
    assert len(expected) == failed_graphql_loads, report["consoleErrors"]
    assert [e for e in report["consoleErrors"] if e not in expected] == []


def graphql(server, query, cookies=None):
    answer = requests.post(server.url + "/graphql", json={"query": query}, cookies=cookies, timeout=20)
    assert answer.status_code == 200, answer.text
    return answer.json()


def test_the_page_shows_loading_before_its_scripts_run(server, browser_tools):
    report = run_scenario(server, "before_scripts")
    assert report["status"] == 200
    assert '<div id="graphiql">Loading...</div>' in report["html"]
    container = report["container"]
    assert container["text"] == "Loading..."
    assert (container["width"], container["height"]) == (report["viewport"]["width"], report["viewport"]["height"])
    assert report["outside"] == []


def test_loading_shows_while_the_scripts_are_on_their_way(server, browser_tools):
    report = run_scenario(server, "while_scripts_load")
    assert report["shown"] == "Loading..."


def test_graphiql_draws_from_the_packages_with_the_schema_read(server, browser_tools):
    report = run_scenario(server, "drawn")
    assert report["title"] == "GraphiQL"
    assert report["served"] == PAGE_ASSETS
    introspections = [r for r in report["graphqlRequests"] if "IntrospectionQuery" in (r["body"] or "")]
    assert [r["method"] for r in introspections] == ["POST"], "one introspection, answered"
    assert_clean(report)


def test_a_typed_query_run_with_the_button_shows_its_answer(server, browser_tools):
    report = run_scenario(server, "typed_query")
    assert report["typed"] == QUERY
    assert json.loads(report["result"]) == graphql(server, QUERY)
    sent = [json.loads(r["body"]) for r in report["graphqlRequests"] if "IntrospectionQuery" not in r["body"]]
    assert [body["query"] for body in sent] == [QUERY]
    assert_clean(report)


def test_the_documentation_explorer_lists_the_fields_of_query(server, browser_tools):
    report = run_scenario(server, "docs")
    schema = graphql(server, "{ __schema { queryType { name fields { name } } } }")["data"]["__schema"]
    assert report["rootType"] == schema["queryType"]["name"] == "Query"
    assert report["title"] == "Query"
    assert report["fields"] == [field["name"] for field in schema["queryType"]["fields"]]
    assert {"session", "channel", "channels"} <= set(report["fields"])
    assert {"character", "characters", "log", "logs", "post", "posts"} <= set(report["fields"])
    assert {"story", "stories", "chapter", "tags", "file", "files"} <= set(report["fields"])
    assert_clean(report)


@pytest.fixture
def stored_session(server):
    """A user and a logged-in session of it, stored as a login stores them."""
    user = "Explorer_" + secrets.token_hex(4)
    session_id = secrets.token_hex(32)
    server.db["core.users"].insert_one({"_id": user, "permissions": ["member", "channel.add"]})
    server.db["core.sessions"].insert_one(
        {"_id": session_id, "time": datetime.datetime.now(datetime.timezone.utc), "userId": user})
    yield user, session_id
    server.db["core.sessions"].delete_one({"_id": session_id})
    server.db["core.users"].delete_one({"_id": user})


def test_the_session_cookie_reaches_graphql(server, browser_tools, stored_session):
    user, session_id = stored_session
    report = run_scenario(server, "session_cookie", cookie=session_id)
    assert json.loads(report["result"]) == {
        "data": {"session": {"user": {"id": user, "permissions": ["member", "channel.add"]}}}}
    assert report["graphqlRequests"], "the page asked /graphql"
    for request in report["graphqlRequests"]:
        assert f"orvane_session={session_id}" in request["cookie"].split("; ")
    assert_clean(report)


@pytest.mark.parametrize("scenario, shown, failed_loads", [
    # A query's answer goes to the result pane as GraphiQL writes any answer:
    # the fetcher's raw text, JSON-quoted.
    ("raw_answer_to_query", json.dumps(RAW_TEXT), 1),
    # An introspection answer that is no JSON is shown as it came (GraphiQL
    # tries its second introspection form first, which gets the same answer).
    ("raw_answer_to_introspection", RAW_TEXT, 2),
])
def test_an_answer_that_is_not_json_is_shown_as_its_raw_text(server, browser_tools, scenario, shown, failed_loads):
    report = run_scenario(server, scenario)
    assert report["result"] == shown
    assert_clean(report, failed_graphql_loads=failed_loads)
