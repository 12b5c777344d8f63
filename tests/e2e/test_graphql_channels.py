"""Channels through the GraphQL API of the running server: writes by a user
logged in through the wiki whose permissions are granted in the database,
reads by anyone, the change records in "common.history" with their exact data
documents, and the "Change:" lines of the server's log."""

import re

import pytest

from helpers import graphql, history, unique, wait_for_history

FIELDS = "name logged hub eventName locationName"
KEEPER_PERMISSIONS = ["member", "channel.add", "channel.edit", "channel.remove"]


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
