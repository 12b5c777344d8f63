"""Requests written to hurt the running server: a variable with 20,000
unknown keys, thousands of aliased database reads, a cost just within the
limit. Each gets a quick, small answer; the server stays small and keeps
serving."""

import json

import pytest
import requests

from helpers import JSON_BODY, REQUEST_GUARD_SECONDS, graphql, messages

TOO_MANY_VARIABLE_ERRORS = "Too many errors processing variables, error limit reached. Execution aborted."
TOO_COSTLY = {"message": "The query's estimated cost exceeds the cost limit of 10000.",
              "locations": [{"line": 1, "column": 1}]}
# A guard, not a measure: the server grew by gigabytes on such a request.
GROWTH_GUARD_BYTES = 256 << 20


def resident_bytes(server, field):
    """VmRSS or VmHWM (the peak) of the server process, in bytes."""
    with open(f"/proc/{server.process.pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1]) * 1024
    raise AssertionError(f"no {field} for the server process")


def aliases(count, field):
    return "{ " + " ".join(f"a{i}: {field}" for i in range(count)) + " }"


def test_a_variable_with_20000_unknown_keys_gets_a_small_answer(server):
    before = resident_bytes(server, "VmRSS")
    keys = {f"unknownKey{i:05d}": i for i in range(20000)}
    body = json.dumps({"query": "query($f: ChannelsFilter) { channels(filter: $f) { name } }",
                       "variables": {"f": keys}})
    assert len(body) > 300_000
    answer = requests.post(server.url + "/graphql", data=body, headers=JSON_BODY, timeout=REQUEST_GUARD_SECONDS)
    assert answer.status_code == 200
    assert len(answer.content) < 64 * 1024
    errors = messages(answer.json())
    assert "data" not in answer.json()
    assert len(errors) == 51
    assert errors[0].startswith('Variable "$f" got invalid value { unknownKey00000: 0, unknownKey00001: 1,')
    assert errors[0].endswith('; Field "unknownKey00000" is not defined by type "ChannelsFilter".')
    assert errors[-1] == TOO_MANY_VARIABLE_ERRORS
    assert resident_bytes(server, "VmHWM") - before < GROWTH_GUARD_BYTES
    # And the server goes on serving.
    assert graphql(server, "{ session { user { id } } }") == {"data": {"session": {"user": None}}}


CASES = {
    "3,000 aliased channel lists": aliases(3000, "channels { name }"),
    "1,000 aliased channel reads": aliases(1000, 'channel(name: "#nowhere") { name }'),
    "fragments that multiply the reads": "{ ...F0 } " + " ".join(
        f"fragment F{i} on Query {{ a{i}: channels {{ name }} b{i}: channels {{ name }} ...F{i + 1} }}" for i in range(300))
        + " fragment F300 on Query { session { user { id } } }",
}


@pytest.mark.parametrize("query", CASES.values(), ids=CASES.keys())
def test_too_costly_queries_are_refused_before_any_read(server, query):
    assert graphql(server, query) == {"errors": [TOO_COSTLY]}


def test_a_query_within_the_cost_limit_runs(server):
    # 40 lists of channels: 40 * (10 + 10 * 1) = 800.
    answer = graphql(server, aliases(40, "channels { name }"))
    assert "errors" not in answer
    assert len(answer["data"]) == 40
    assert all(value == answer["data"]["a0"] for value in answer["data"].values())
