"""The GraphQL endpoint of the running server: the request and answer format,
validation before any resolver runs, and an introspection that graphql-js
accepts as a client schema."""

import json
import os
import subprocess

import pytest
import requests

from helpers import JSON_BODY, unavailable

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
NODE_MODULES = os.path.join(ROOT, "tools", "conformance", "node_modules")


def post(server, body, **kwargs):
    return requests.post(server.url + "/graphql", data=body, headers=JSON_BODY, timeout=20, **kwargs)


def query(server, text, variables=None, cookies=None):
    body = json.dumps({"query": text, "variables": variables or {}})
    answer = post(server, body, cookies=cookies)
    assert answer.status_code == 200, answer.text
    assert answer.headers["Content-Type"] == "application/json"
    return answer.json()


def test_session_without_cookie_is_anonymous(server):
    answer = post(server, json.dumps({"query": "{ session { user { id } } }"}))
    assert answer.status_code == 200
    assert answer.json() == {"data": {"session": {"user": None}}}
    assert "Set-Cookie" not in answer.headers


@pytest.mark.parametrize("body", [b"", b"nonsense", b"[]", b"42", b'"query"', b'{"query": "{ session { user { id } } }"'])
def test_a_body_that_is_no_json_object_gets_400(server, body):
    answer = post(server, body)
    assert answer.status_code == 400
    assert answer.headers["Content-Type"].startswith("text/plain")
    assert answer.text.endswith("\n") and len(answer.text) > 1


def test_the_query_is_never_read_from_the_url(server):
    answer = requests.get(server.url + "/graphql", params={"query": "{ session { user { id } } }"}, timeout=20)
    assert answer.status_code == 400


@pytest.mark.parametrize("method", ["GET", "PUT", "PATCH", "DELETE"])
def test_any_method_with_a_body_is_answered(server, method):
    answer = requests.request(method, server.url + "/graphql",
                              data=json.dumps({"query": "{ session { user { id } } }"}), timeout=20)
    assert answer.status_code == 200
    assert answer.json() == {"data": {"session": {"user": None}}}


def test_operation_name_and_variables_select_and_feed_the_operation(server):
    body = {
        "query": "query A { session { user { id } } } query B($n: String!) { channel(name: $n) { name } }",
        "operationName": "B",
        "variables": {"n": "#surely-missing-channel"},
    }
    answer = post(server, json.dumps(body)).json()
    assert answer["data"] == {"channel": None}
    assert [e["message"] for e in answer["errors"]] == ["not found"]
    assert answer["errors"][0]["path"] == ["channel"]


@pytest.mark.parametrize("text", [
    "{ session { nickname } }",
    "{ archive }",
    "{ channel { name } }",
    "{ channel(name: 5) { name } }",
    "{ channels(filter: {logged: \"yes\"}) { name } }",
    "{ channels(filter: {owner: \"x\"}) { name } }",
    "{ session { user } }",
    "{ session ",
])
def test_invalid_queries_get_errors_without_data(server, text):
    answer = query(server, text)
    assert "data" not in answer
    assert answer["errors"] and all(error["message"] for error in answer["errors"])
    assert all("locations" in error for error in answer["errors"])


def run_node(script, stdin=""):
    if not os.path.isdir(os.path.join(NODE_MODULES, "graphql")):
        unavailable("graphql-js is missing: run tools/conformance/install.sh")
    done = subprocess.run(["node", "-e", script], input=stdin, capture_output=True, text=True,
                          env={**os.environ, "NODE_PATH": NODE_MODULES}, timeout=60)
    assert done.returncode == 0, done.stderr
    return done.stdout


def test_introspection_builds_a_client_schema_in_graphql_js(server):
    introspection_query = run_node(
        "process.stdout.write(require('graphql').getIntrospectionQuery({descriptions: true}))")
    answer = query(server, introspection_query)
    assert "errors" not in answer, answer.get("errors")
    printed = run_node(
        "const g = require('graphql');"
        "let text = ''; process.stdin.on('data', d => text += d);"
        "process.stdin.on('end', () => {"
        "  const schema = g.buildClientSchema(JSON.parse(text).data);"
        "  process.stdout.write(g.printSchema(schema));"
        "});",
        stdin=json.dumps(answer))
    for expected in [
        "type Query {",
        "channel(\n",
        "channels(\n",
        "session: Session!",
        "type Mutation {",
        "addChannel(\n",
        "logout: Session!",
        "login(\n",
        "type Channel {",
        "eventName: String",
        "input ChannelEditInput {",
        "type Change {\n",
        "permissions: [String!]!",
        '"""A chat channel in which play happens."""',
        "character(\n",
        "characters(\n",
        "log(\n",
        "logs(\n",
        "post(\n",
        "posts(\n",
        "addCharacterNick(\n",
        "removePost(\n",
        "type Character {",
        "nick: String\n",
        "type Log {",
        "type LogHeader {",
        "posts(\n",
        "type Post {",
        "position: Int!",
        "input LogsFilter {",
        "input CharactersFilter {",
        "input MovePostInput {",
        '"""The full name."""',
    ]:
        assert expected in printed, expected
    assert "type Subscription" not in printed
