"""Characters through the GraphQL API of the running server: writes by a user
logged in through the wiki whose permissions are granted in the database,
reads by anyone, the stored documents, the change records in
"common.history" with their exact data documents and the "Change:" lines of
the server's log; refusals that change nothing."""

import re
import secrets

import pytest

from helpers import graphql, history, messages, wait_for_history

FIELDS = "id nick nicks author name shortName description"
ADD = "mutation($i: CharacterAddInput!) { addCharacter(input: $i) { %s } }" % FIELDS
NICK_INPUT = "mutation($i: CharacterNickInput!) { %s(input: $i) { %s } }"


def nick():
    return f"Nick{secrets.token_hex(4)}"


def test_character_writes_and_reads_with_their_change_records(server, login):
    user_id, cookie = login(["member"])
    first, second = nick(), nick()

    added = graphql(server, ADD, {"i": {"nick": first, "name": "Jane Doe"}}, cookie=cookie)
    assert "errors" not in added, added
    cid = added["data"]["addCharacter"]["id"]
    assert re.fullmatch(r"C\d+", cid)
    created = {"id": cid, "nick": first, "nicks": [first], "author": user_id, "name": "Jane Doe",
               "shortName": "Jane", "description": ""}
    assert added["data"]["addCharacter"] == created
    stored = server.db["common.characters"].find_one({"_id": cid})
    assert list(stored.keys()) == ["_id", "nicks", "name", "shortName", "author", "description"]

    # Reading needs no login.
    for arguments in [{"id": cid}, {"nick": first}]:
        read = graphql(server, "query($id: String, $nick: String) { character(id: $id, nick: $nick) { %s } }" % FIELDS,
                       arguments)
        assert read == {"data": {"character": created}}, arguments
    listed = graphql(server, "query($n: [String!]) { characters(filter: {nicks: $n}) { id } }", {"n": [first]})
    assert listed == {"data": {"characters": [{"id": cid}]}}

    with_nick = graphql(server, NICK_INPUT % ("addCharacterNick", "nick nicks"), {"i": {"id": cid, "nick": second}},
                        cookie=cookie)
    assert with_nick == {"data": {"addCharacterNick": {"nick": first, "nicks": [first, second]}}}
    # Removal matches the held nick ignoring case; the record keeps the nick as sent.
    without = graphql(server, NICK_INPUT % ("removeCharacterNick", "nick nicks"),
                      {"i": {"id": cid, "nick": first.upper()}}, cookie=cookie)
    assert without == {"data": {"removeCharacterNick": {"nick": second, "nicks": [second]}}}
    unchanged = graphql(server, "mutation($i: CharacterEditInput!) { editCharacter(input: $i) { name shortName } }",
                        {"i": {"id": cid}}, cookie=cookie)
    assert unchanged == {"data": {"editCharacter": {"name": "Jane Doe", "shortName": "Jane"}}}
    edited = graphql(server, "mutation($i: CharacterEditInput!) { editCharacter(input: $i) { %s } }" % FIELDS,
                     {"i": {"id": cid, "name": "Jane Stone", "description": "A smith.", "shortName": None}},
                     cookie=cookie)
    now = {**created, "nick": second, "nicks": [second], "name": "Jane Stone", "description": "A smith."}
    assert edited == {"data": {"editCharacter": now}}
    removed = graphql(server, "mutation($id: String!) { removeCharacter(id: $id) { %s } }" % FIELDS, {"id": cid},
                      cookie=cookie)
    assert removed == {"data": {"removeCharacter": now}}
    gone = graphql(server, "query($id: String) { character(id: $id) { id } }", {"id": cid})
    assert gone["data"] == {"character": None} and messages(gone) == ["not found"]
    assert server.db["common.characters"].find_one({"_id": cid}) is None

    def change(op, data):
        return {"model": "Character", "op": op, "author": user_id, "objectId": cid, "data": data}

    assert wait_for_history(server, cid, 6) == [
        change("add", {"name": "Jane Doe", "nick": first, "author": user_id}),
        change("add.nick", {"nick": second}),
        change("remove.nick", {"nick": first.upper()}),
        change("edit", {"name": "Jane Doe", "shortName": "Jane", "description": ""}),
        change("edit", {"name": "Jane Stone", "shortName": "Jane", "description": "A smith."}),
        change("remove", {"name": "Jane Stone", "author": user_id, "nicks": [second]}),
    ]
    lines = [line for line in server.wait_for_log(f"op=remove id={cid} ").splitlines() if f"id={cid} " in line]
    pattern = (r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Change: time=\[\w{3} \w{3} \d\d \d\d:\d\d \S+\] "
               r"model=Character op=(\S+) id=" + re.escape(cid) + " author=" + re.escape(user_id) + "$")
    assert [re.match(pattern, line).group(1) for line in lines] == [
        "add", "add.nick", "remove.nick", "edit", "edit", "remove"], lines


def test_someone_elses_character_needs_the_extra_permission(server, login):
    owner = f"Owner{secrets.token_hex(4)}"
    cid = f"C9{secrets.randbelow(10**9)}"
    held = nick()
    document = {"_id": cid, "nicks": [held], "name": "Kept Name", "shortName": "Kept", "author": owner,
                "description": ""}
    server.db["common.characters"].insert_one(dict(document))
    mutations = {
        "addCharacterNick": (NICK_INPUT % ("addCharacterNick", "id"), {"i": {"id": cid, "nick": nick()}}),
        "removeCharacterNick": (NICK_INPUT % ("removeCharacterNick", "id"), {"i": {"id": cid, "nick": held}}),
        "editCharacter": ("mutation($i: CharacterEditInput!) { editCharacter(input: $i) { id } }",
                          {"i": {"id": cid, "name": "Taken"}}),
        "removeCharacter": ("mutation($id: String!) { removeCharacter(id: $id) { id } }", {"id": cid}),
        "addCharacter for the owner": (ADD.replace(FIELDS, "id"), {"i": {"nick": nick(), "name": "X", "author": owner}}),
    }
    # One wiki account: each login sets the permissions its sessions hold.
    for permissions, error in [(["member", "character.edit.own"], "Permission denied"), (["post.add"], "Unauthorized"),
                               (None, "Unauthorized")]:
        cookie = login(permissions)[1] if permissions else None
        for name, (text, variables) in mutations.items():
            answer = graphql(server, text, variables, cookie=cookie)
            assert answer["data"] is None and messages(answer) == [error], (name, error, answer)
    assert server.db["common.characters"].find_one({"_id": cid}) == document
    assert server.db["common.characters"].count_documents({"author": owner}) == 1
    assert history(server, cid) == []

    _, editor = login(["member", "character.edit"])
    renamed = graphql(server, mutations["editCharacter"][0], mutations["editCharacter"][1], cookie=editor)
    assert renamed == {"data": {"editCharacter": {"id": cid}}}
    refused = graphql(server, mutations["removeCharacter"][0], mutations["removeCharacter"][1], cookie=editor)
    assert messages(refused) == ["Permission denied"], "character.edit does not remove"
    _, remover = login(["member", "character.remove"])
    assert graphql(server, mutations["removeCharacter"][0], {"id": cid}, cookie=remover) == {
        "data": {"removeCharacter": {"id": cid}}}


@pytest.mark.parametrize("text, error", [
    ('{ character(id: "C1", nick: "x") { id } }', "You can only query character by ID or Nick"),
    ("{ character { id } }", "You can only query character by ID or Nick"),
    ('{ character(nick: "no-such-nick-e2e") { id } }', "not found"),
    ('{ character(id: "C0") { id } }', "not found"),
])
def test_character_queries_refuse_with_their_texts(server, text, error):
    answer = graphql(server, text)
    assert answer["data"] == {"character": None}
    assert messages(answer) == [error]


@pytest.mark.parametrize("text", [
    'mutation { addCharacter(input: {name: "X"}) { id } }',                      # missing required input field
    'mutation { addCharacter(input: {nick: "N", name: "X", age: 3}) { id } }',   # unknown input field
    'mutation { addCharacterNick(input: {id: "C1"}) { id } }',                   # missing nick
    'mutation { removeCharacter(id: 1) { id } }',                                # an Int for a String
    '{ characters(filter: {logged: "yes"}) { id } }',                            # wrong type
    '{ characters(filter: {ids: "C1", search: 2}) { id } }',                     # wrong type in a list position
])
def test_bad_input_is_refused_by_validation_and_writes_nothing(server, login, text):
    _, cookie = login(["member", "character.add"])
    before = server.db["common.history"].count_documents({})
    characters = server.db["common.characters"].count_documents({})
    answer = graphql(server, text, cookie=cookie)
    assert "data" not in answer and answer["errors"]
    assert all("locations" in error for error in answer["errors"])
    assert server.db["common.characters"].count_documents({}) == characters
    assert server.db["common.history"].count_documents({}) == before


@pytest.mark.parametrize("value", ["$gt", '{"$ne": null}', "a.b", "nul\u0000byte", "$where"])
def test_user_strings_are_values_never_operators(server, login, value):
    user_id, cookie = login(["member"])
    held = value + secrets.token_hex(3)
    added = graphql(server, ADD.replace(FIELDS, "id nick name description"),
                    {"i": {"nick": held, "name": value, "description": value}}, cookie=cookie)
    assert "errors" not in added, added
    cid = added["data"]["addCharacter"]["id"]
    try:
        assert added["data"]["addCharacter"] == {"id": cid, "nick": held, "name": value, "description": value}
        stored = server.db["common.characters"].find_one({"_id": cid})
        assert (stored["nicks"], stored["name"]) == ([held], value)
        found = graphql(server, "query($n: String!) { character(nick: $n) { id } }", {"n": held})
        assert found == {"data": {"character": {"id": cid}}}
        filtered = graphql(server, "query($n: [String!], $a: String) { characters(filter: {names: $n, author: $a}) "
                                   "{ id } }", {"n": [value], "a": user_id})
        assert {"id": cid} in filtered["data"]["characters"]
        none = graphql(server, "query($a: String) { characters(filter: {author: $a}) { id } }",
                       {"a": '{"$ne": null}'})
        assert none == {"data": {"characters": []}}
    finally:
        graphql(server, "mutation($id: String!) { removeCharacter(id: $id) { id } }", {"id": cid}, cookie=cookie)
