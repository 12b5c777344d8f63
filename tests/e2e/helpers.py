"""Plain helpers of the black-box tests, shared by every test file (fixtures
live in conftest.py): GraphQL posts, unique names, change records and the
rule for a missing peer."""

import json
import os
import secrets
import time

import pytest
import requests

# Guards, not measures: a request or a background write that takes longer is broken.
REQUEST_GUARD_SECONDS = 60
HISTORY_GUARD_SECONDS = 20
COOKIE = "orvane_session"


def stack_required():
    """True under the test command (TALDEX_REQUIRE_STACK) and CI (CI set),
    where a missing peer or tool fails instead of skipping."""
    return bool(os.environ.get("TALDEX_REQUIRE_STACK") or os.environ.get("CI"))


def unavailable(reason):
    """A peer or tool the test needs is missing: a skip on a developer's
    machine, a failure under the test command and CI."""
    if stack_required():
        pytest.fail(reason)
    pytest.skip(reason)


def post_graphql(server, text, variables=None, cookie=None):
    """Posts one GraphQL request; returns the HTTP answer, which must be 200
    with a JSON body."""
    cookies = {COOKIE: cookie} if cookie else None
    answer = requests.post(server.url + "/graphql", data=json.dumps({"query": text, "variables": variables or {}}),
                           cookies=cookies, timeout=REQUEST_GUARD_SECONDS)
    assert answer.status_code == 200, answer.text
    assert answer.headers["Content-Type"] == "application/json"
    return answer


def graphql(server, text, variables=None, cookie=None):
    """Posts one GraphQL request; returns the decoded answer."""
    return post_graphql(server, text, variables, cookie).json()


def messages(answer):
    """The messages of an answer's errors, in order."""
    return [error["message"] for error in answer.get("errors", [])]


def unique(prefix="#e2e"):
    return f"{prefix}-{secrets.token_hex(4)}"


def history(server, object_id):
    """The change records of one object, oldest first, without ID and time."""
    changes = list(server.db["common.history"].find({"objectId": object_id}).sort("_id", 1))
    for change in changes:
        assert isinstance(change.pop("_id"), int)
        change.pop("time")
    return changes


def wait_for_history(server, object_id, count):
    """Change records are stored in the background, after the answer: waits
    (within a guard, not a measure) until count of them are there."""
    deadline = time.monotonic() + HISTORY_GUARD_SECONDS
    while True:
        changes = history(server, object_id)
        if len(changes) >= count or time.monotonic() > deadline:
            return changes
        time.sleep(0.05)
