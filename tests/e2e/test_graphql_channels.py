"""Channels through the GraphQL API of the running server: writes by a user
logged in through the wiki whose permissions are granted in the database,
reads by anyone, the change records in "common.history" with their exact data
documents, and the "Change:" lines of the server's log."""

import json
import os
import re
import secrets
import time

import pytest
import requests

FIELDS = "name logged hub eventName locationName"
KEEPER_PERMISSIONS = ["member", "channel.add", "channel.edit", "channel.remove"]


def graphql(server, text, variables=None, cookie=None):
    cookies = {"orvane_session": cookie} if cookie else None
    answer = requests.post(server.url + "/graphql", data=json.dumps({"query": text, "variables": variables or {}}),
                           cookies=cookies, timeout=60)
    assert answer.status_code == 200, answer.text
    assert answer.headers["Content-Type"] == "application/json"
    return answer.json()


def unique(prefix="#e2e"):
    return f"{prefix}-{secrets.token_hex(4)}"


@pytest.fixture
def login(server):
    """Logs the stack's wiki account in with the given permissions; returns (user ID, cookie)."""
    user = os.environ.get("TALDEX_WIKI_USER", "")
    password = os.environ.get("TALDEX_WIKI_PASSWORD", "")
    if not user or not password:
        reason = "TALDEX_WIKI_USER and TALDEX_WIKI_PASSWORD not set; source the stack's env.sh"
        if os.environ.get("CI"):
            pytest.fail(reason)
        pytest.skip(reason)

    def log_in(permissions):
        answer = requests.post(
            server.url + "/graphql", timeout=60,
            data=json.dumps({"query": "mutation($u: String!, $p: String!) { login(username: $u, password: $p) "
                                      "{ user { id } } }", "variables": {"u": user, "p": password}}))
        body = answer.json()
        assert "errors" not in body, body
        user_id = body["data"]["login"]["user"]["id"]
        server.db["core.users"].update_one({"_id": user_id}, {"$set": {"permissions": permissions}})
        return user_id, answer.cookies["orvane_session"]

    return log_in


def history(server, name):
    """The change records of the channel, oldest first, without ID and time."""
    changes = list(server.db["common.history"].find({"objectId": name}).sort("_id", 1))
    for change in changes:
        assert isinstance(change.pop("_id"), int)
        change.pop("time")
    return changes


def wait_for_history(server, name, count):
    """Change records are stored in the background, after the answer: waits
    (within a guard, not a measure) until count of them are there."""
    deadline = time.monotonic() + 20
    while True:
        changes = history(server, name)
        if len(changes) >= count or time.monotonic() > deadline:
            return changes
        time.sleep(0.05)


def test_channel_writes_and_reads_with_their_change_records(server, login):
    user_id, cookie = login(KEEPER_PERMISSIONS)
    name = unique()

    added = graphql(server, f'mutation {{ addChannel(input: {{name: "{name}", eventName: "Fair"}}) {{ {FIELDS} }} }}',
                    cookie=cookie)
    assert added == {"data": {"addChannel": {"name": name, "logged": False, "hub": False,
                                             "eventName": "Fair", "locationName": None}}}

    # Reading needs no login.
    read = graphql(server, f"query($n: String!) {{ channel(name: $n) {{ {FIELDS} }} }}", {"n": name})
    assert read["data"]["channel"] == added["data"]["addChannel"]
    listed = graphql(server, "{ channels(filter: {eventName: \"Fair\", logged: false}) { name } }")
    assert {"name": name} in listed["data"]["channels"]

    edited = graphql(server, f"mutation($i: ChannelEditInput!) {{ editChannel(input: $i) {{ {FIELDS} }} }}",
                     {"i": {"name": name, "logged": True, "eventName": "", "locationName": "Harbor"}}, cookie=cookie)
    assert edited == {"data": {"editChannel": {"name": name, "logged": True, "hub": False,
                                               "eventName": None, "locationName": "Harbor"}}}
    unchanged = graphql(server, f'mutation {{ editChannel(input: {{name: "{name}"}}) {{ {FIELDS} }} }}', cookie=cookie)
    assert unchanged["data"]["editChannel"] == edited["data"]["editChannel"]

    removed = graphql(server, f'mutation {{ removeChannel(name: "{name}") {{ {FIELDS} }} }}', cookie=cookie)
    assert removed["data"]["removeChannel"] == edited["data"]["editChannel"]
    gone = graphql(server, f'{{ channel(name: "{name}") {{ name }} }}')
    assert gone["data"] == {"channel": None} and gone["errors"][0]["message"] == "not found"

    def change(op, data=None):
        record = {"model": "Channel", "op": op, "author": user_id, "objectId": name}
        if data is not None:
            record["data"] = data
        return record

    assert wait_for_history(server, name, 4) == [
        change("add", {"logged": False, "hub": False, "location": None, "event": "Fair"}),
        change("edit", {"logged": True, "hub": None, "location": "Harbor", "event": ""}),
        change("edit", {"logged": None, "hub": None, "location": None, "event": None}),
        change("remove"),
    ]
    stored_keys = list(server.db["common.history"].find_one({"objectId": name}).keys())
    assert stored_keys == ["_id", "time", "model", "op", "author", "objectId", "data"]

    lines = [line for line in server.wait_for_log(f"op=remove id={name} ").splitlines() if f"id={name} " in line]
    assert len(lines) == 4
    pattern = (r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Change: time=\[\w{3} \w{3} \d\d \d\d:\d\d \S+\] "
               r"model=Channel op=(\w+) id=" + re.escape(name) + " author=" + re.escape(user_id) + "$")
    assert [re.match(pattern, line).group(1) for line in lines] == ["add", "edit", "edit", "remove"], lines


def test_writes_need_a_login_with_the_permission(server, login):
    name = unique()
    server.db["common.channels"].insert_one({"_id": name, "logged": True, "hub": False})
    mutations = [
        f'mutation {{ addChannel(input: {{name: "{unique()}"}}) {{ name }} }}',
        f'mutation {{ editChannel(input: {{name: "{name}", logged: false}}) {{ name }} }}',
        f'mutation {{ removeChannel(name: "{name}") {{ name }} }}',
    ]
    _, member_cookie = login(["member", "channel.view"])
    for cookie in [None, member_cookie, "f" * 64]:
        for mutation in mutations:
            answer = graphql(server, mutation, cookie=cookie)
            assert answer["data"] is None, mutation
            assert [e["message"] for e in answer["errors"]] == ["Unauthorized"], mutation
    assert server.db["common.channels"].find_one({"_id": name}) == {"_id": name, "logged": True, "hub": False}
    assert server.db["common.channels"].count_documents({"_id": {"$regex": "^#e2e-"}, "logged": False}) == 0
    assert history(server, name) == []


@pytest.mark.parametrize("mutation", [
    'mutation { addChannel { name } }',                                        # missing required argument
    'mutation { addChannel(input: {logged: true}) { name } }',                 # missing required input field
    'mutation { addChannel(input: {name: "NAME", logged: "yes"}) { name } }',  # wrong type
    'mutation { addChannel(input: {name: "NAME", owner: "x"}) { name } }',     # unknown input field
    'mutation { addChannel(input: {name: "NAME"}) { name owner } }',           # unknown field
    'mutation { addChannel(input: {name: "NAME"}, extra: 1) { name } }',       # unknown argument
    'mutation { removeChannel(name: ["NAME"]) { name } }',                     # list for a string
])
def test_bad_input_is_refused_by_validation_and_writes_nothing(server, login, mutation):
    _, cookie = login(KEEPER_PERMISSIONS)
    name = unique()
    before = server.db["common.history"].count_documents({})
    answer = graphql(server, mutation.replace("NAME", name), cookie=cookie)
    assert "data" not in answer
    assert answer["errors"] and all(e["message"] and "locations" in e for e in answer["errors"])
    assert server.db["common.channels"].find_one({"_id": name}) is None
    assert server.db["common.history"].count_documents({}) == before


def test_variables_of_the_wrong_type_are_refused_before_anything_runs(server, login):
    _, cookie = login(KEEPER_PERMISSIONS)
    name = unique()
    answer = graphql(server, "mutation($i: ChannelAddInput!) { addChannel(input: $i) { name } }",
                     {"i": {"name": name, "hub": "yes"}}, cookie=cookie)
    assert "data" not in answer and answer["errors"]
    assert server.db["common.channels"].find_one({"_id": name}) is None


@pytest.mark.parametrize("name", ["$gt", '{"$ne": null}', "$where", "#a.b$c"])
def test_user_strings_are_values_never_operators(server, login, name):
    _, cookie = login(KEEPER_PERMISSIONS)
    event = unique("$event")
    added = graphql(server, "mutation($n: String!, $e: String) { addChannel(input: {name: $n, eventName: $e}) "
                            "{ name eventName } }", {"n": name, "e": event}, cookie=cookie)
    assert added == {"data": {"addChannel": {"name": name, "eventName": event}}}
    try:
        assert server.db["common.channels"].find_one({"_id": name})["event"] == event
        found = graphql(server, "query($n: String!) { channel(name: $n) { name } }", {"n": name})
        assert found == {"data": {"channel": {"name": name}}}
        filtered = graphql(server, "query($e: String) { channels(filter: {eventName: $e}) { name } }", {"e": event})
        assert filtered == {"data": {"channels": [{"name": name}]}}
        # An operator-looking filter value matches only that exact text.
        none = graphql(server, "query($e: String) { channels(filter: {eventName: $e}) { name } }",
                       {"e": '{"$ne": null}'})
        assert none == {"data": {"channels": []}}
    finally:
        graphql(server, "mutation($n: String!) { removeChannel(name: $n) { name } }", {"n": name}, cookie=cookie)
