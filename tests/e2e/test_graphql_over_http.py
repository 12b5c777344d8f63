"""GraphQL over HTTP on "/graphql" of the running server: a POST must declare
its JSON body (a page of another site can send a form or text/plain without
asking first, with the visitor's cookie), Accept chooses between
application/json (the answers as they always were) and
application/graphql-response+json (its status codes), and graphql-http's
audit of servers finds no error and no warning."""

import json
import os
import subprocess

import pytest
import requests

from helpers import JSON_BODY, REQUEST_GUARD_SECONDS, unavailable, unique

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
AUDIT = os.path.join(ROOT, "tools", "http_audit")
UNSUPPORTED = "send the request as a JSON body with Content-Type: application/json\n"
GRAPHQL_RESPONSE = "application/graphql-response+json"


def post(server, body, headers, cookies=None):
    return requests.post(server.url + "/graphql", data=body, headers=headers, cookies=cookies,
                         timeout=REQUEST_GUARD_SECONDS)


# What a page of another site can post without a preflight, and near misses.
REFUSED_TYPES = {
    "no Content-Type": None,
    "text/plain": "text/plain",
    "text/plain as browsers send it": "text/plain;charset=UTF-8",
    "a form": "application/x-www-form-urlencoded",
    "a multipart form": "multipart/form-data; boundary=x",
    "a longer type": "application/jsonx",
    "text/json": "text/json",
}


@pytest.mark.parametrize("content_type", REFUSED_TYPES.values(), ids=REFUSED_TYPES.keys())
def test_a_post_of_another_type_gets_415_and_runs_nothing(server, login, content_type):
    _, cookie = login(["member", "channel.add"])
    name = unique()
    body = json.dumps({"query": f'mutation {{ addChannel(input: {{name: "{name}"}}) {{ name }} }}'})
    headers = {"Content-Type": content_type} if content_type else {}
    answer = post(server, body, headers, cookies={"orvane_session": cookie})
    assert answer.status_code == 415
    assert answer.headers["Content-Type"] == "text/plain; charset=utf-8"
    assert answer.text == UNSUPPORTED
    assert "Set-Cookie" not in answer.headers
    assert server.db["common.channels"].find_one({"_id": name}) is None


ACCEPTED_TYPES = {
    "application/json": "application/json",
    "with a charset": "application/json; charset=utf-8",
    "in capitals": "Application/JSON",
    "the response type": GRAPHQL_RESPONSE,
}


@pytest.mark.parametrize("content_type", ACCEPTED_TYPES.values(), ids=ACCEPTED_TYPES.keys())
def test_a_post_of_a_json_type_is_served(server, content_type):
    answer = post(server, json.dumps({"query": "{ __typename }"}), {"Content-Type": content_type})
    assert answer.status_code == 200
    assert answer.json() == {"data": {"__typename": "Query"}}


def test_other_methods_need_no_content_type(server):
    answer = requests.put(server.url + "/graphql", data=json.dumps({"query": "{ __typename }"}), timeout=20)
    assert answer.status_code == 200
    assert answer.json() == {"data": {"__typename": "Query"}}


# (body, status with application/graphql-response+json); with application/json
# every one of them is 200.
ANSWERS = {
    "a result": ({"query": "{ __typename }"}, 200),
    "a field error keeps its data": ({"query": '{ channel(name: "#surely-missing") { name } }'}, 200),
    "a syntax error": ({"query": "{"}, 400),
    "no query": ({}, 400),
    "a validation error": ({"query": "{ nothingLikeThis }"}, 400),
    "an unknown operation": ({"query": "query A { __typename }", "operationName": "B"}, 400),
    "a variable that does not fit": ({"query": "query($n: String!) { channel(name: $n) { name } }",
                                      "variables": {"n": None}}, 400),
}


@pytest.mark.parametrize("body, status", ANSWERS.values(), ids=ANSWERS.keys())
def test_the_accepted_type_chooses_the_status(server, body, status):
    as_json = post(server, json.dumps(body), {**JSON_BODY, "Accept": "application/json"})
    assert as_json.status_code == 200
    assert as_json.headers["Content-Type"] == "application/json"
    assert post(server, json.dumps(body), JSON_BODY).content == as_json.content

    answer = post(server, json.dumps(body), {**JSON_BODY, "Accept": GRAPHQL_RESPONSE})
    assert answer.status_code == status
    assert answer.headers["Content-Type"] == GRAPHQL_RESPONSE
    assert answer.content == as_json.content
    assert ("data" in answer.json()) == (status == 200)


def test_graphql_http_audit_finds_no_error_and_no_warning(server):
    if not os.path.isdir(os.path.join(AUDIT, "node_modules", "graphql-http")):
        unavailable("graphql-http is missing: run tools/http_audit/install.sh")
    done = subprocess.run(["node", os.path.join(AUDIT, "audit.mjs"), server.url + "/graphql"],
                          capture_output=True, text=True, timeout=120, cwd=AUDIT)
    assert done.returncode == 0, done.stdout + done.stderr
