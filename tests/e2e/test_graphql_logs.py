"""Logs and posts through the GraphQL API of the running server: writes by a
user logged in through the wiki, reads by anyone, times as the client gave
them and as stored, the characters derived in the background from the posts'
nicks, the default limits of logs, the change records with their exact data
documents and the "Change:" lines of the server's log; refusals with their
exact texts that change nothing."""

import datetime
import re
import secrets
import time

import pytest

from helpers import HISTORY_GUARD_SECONDS, graphql, history, messages, unique, wait_for_history

KEEPER = ["member", "log.add", "log.edit", "log.remove", "post.add", "post.edit", "post.move", "post.remove"]
LOG_FIELDS = "id shortId date channelName title event description open"
POST_FIELDS = "id logId time kind nick text position"
ADD_POST = ("mutation($l: String!, $t: String!, $k: String!, $n: String!, $x: String!) { addPost(input: "
            "{logId: $l, time: $t, kind: $k, nick: $n, text: $x}) { %s } }" % POST_FIELDS)


def add_log(server, cookie, channel, date="2018-06-01T12:00:00Z", **fields):
    answer = graphql(server, "mutation($i: LogAddInput!) { addLog(input: $i) { %s } }" % LOG_FIELDS,
                     {"i": {"date": date, "channel": channel, **fields}}, cookie=cookie)
    assert "errors" not in answer, answer
    return answer["data"]["addLog"]


def add_post(server, cookie, log_id, nick, text, kind="text", at="2018-06-01T12:30:00Z"):
    answer = graphql(server, ADD_POST, {"l": log_id, "t": at, "k": kind, "n": nick, "x": text}, cookie=cookie)
    assert "errors" not in answer, answer
    return answer["data"]["addPost"]


def characters_of(server, short_id, expected):
    """The log's characters, once the background derivation has stored the
    expected ones (a guard, not a measure)."""
    deadline = time.monotonic() + HISTORY_GUARD_SECONDS
    while True:
        answer = graphql(server, "query($id: String!) { log(id: $id) { characters { id } } }", {"id": short_id})
        found = [c["id"] for c in answer["data"]["log"]["characters"]]
        if found == expected or time.monotonic() > deadline:
            return found
        time.sleep(0.05)


def test_log_and_post_writes_and_reads_with_their_change_records(server, login):
    user_id, cookie = login(KEEPER)
    channel = unique()
    nick = f"Tia{secrets.token_hex(3)}"
    character = graphql(server, "mutation($n: String!) { addCharacter(input: {nick: $n, name: \"Tia Moss\"}) { id } }",
                        {"n": nick}, cookie=cookie)["data"]["addCharacter"]["id"]

    log = add_log(server, cookie, channel, "2018-06-01T12:00:00.25+02:00", title="Night")
    long_id, short_id = log["id"], log["shortId"]
    assert log == {"id": f"2018-06-01_100000250_{channel[1:]}", "shortId": short_id,
                   "date": "2018-06-01T12:00:00.25+02:00", "channelName": channel, "title": "Night", "event": "",
                   "description": "", "open": False}
    assert re.fullmatch(r"L\d+", short_id)
    stored = server.db["scrivo3.logs"].find_one({"_id": long_id})
    assert list(stored.keys()) == ["_id", "shortId", "date", "channel", "title", "open", "characterIds"]
    read = graphql(server, "query($id: String!) { log(id: $id) { date channel { name logged } } }", {"id": long_id})
    assert read == {"data": {"log": {"date": "2018-06-01T10:00:00.25Z", "channel": {"name": channel, "logged": False}}}}

    first = add_post(server, cookie, short_id, nick, "Hello", at="2018-06-01T12:30:00.5+02:00")
    second = add_post(server, cookie, long_id, "Ghost", "Boo", kind="action")
    assert first == {"id": first["id"], "logId": short_id, "time": "2018-06-01T12:30:00.5+02:00", "kind": "text",
                     "nick": nick, "text": "Hello", "position": 1}
    assert (second["logId"], second["position"]) == (short_id, 2), "the short identifier either way"
    assert characters_of(server, short_id, [character]) == [character], "derived in the background"

    same = graphql(server, "mutation($id: String!) { editPost(input: {id: $id}) { %s } }" % POST_FIELDS,
                   {"id": second["id"]}, cookie=cookie)
    assert same == {"data": {"editPost": {**second, "time": "2018-06-01T12:30:00Z"}}}
    moved = graphql(server, "mutation($id: String!) { movePost(input: {id: $id, toPosition: 1}) { id position } }",
                    {"id": second["id"]}, cookie=cookie)
    assert moved == {"data": {"movePost": {"id": second["id"], "position": 1}}}
    posts = graphql(server, "query($id: String!) { log(id: $id) { posts { id position } roleplay: posts(kinds: "
                            "[\"TEXT\"]) { id } } }", {"id": short_id})["data"]["log"]
    assert posts == {"posts": [{"id": second["id"], "position": 1}, {"id": first["id"], "position": 2}],
                     "roleplay": [{"id": first["id"]}]}
    removed = graphql(server, "mutation($id: String!) { removePost(id: $id) { id position } }", {"id": first["id"]},
                      cookie=cookie)
    assert removed == {"data": {"removePost": {"id": first["id"], "position": 2}}}
    assert characters_of(server, short_id, []) == [], "derived again without the character's post"

    edited = graphql(server, "mutation($i: LogEditInput!) { editLog(input: $i) { title event open } }",
                     {"i": {"id": short_id, "title": "", "open": True, "event": None}}, cookie=cookie)
    assert edited == {"data": {"editLog": {"title": "", "event": "", "open": True}}}
    gone = graphql(server, "mutation($id: String!) { removeLog(id: $id) { shortId title open } }", {"id": short_id},
                   cookie=cookie)
    assert gone == {"data": {"removeLog": {"shortId": short_id, "title": "", "open": True}}}
    assert server.db["scrivo3.logs"].find_one({"_id": long_id}) is None
    assert server.db["scrivo3.posts"].count_documents({"logId": {"$in": [long_id, short_id]}}) == 0

    def change(model, op, object_id, data=None):
        record = {"model": model, "op": op, "author": user_id, "objectId": object_id}
        if data is not None:
            record["data"] = data
        return record

    assert wait_for_history(server, long_id, 3) == [
        change("Log", "add", long_id, {"channel": channel, "title": "Night", "event": "", "description": "",
                                       "open": False}),
        change("Log", "edit", long_id, {"channel": channel, "title": "", "event": None, "description": None,
                                        "open": True}),
        change("Log", "remove", long_id),
    ]
    assert wait_for_history(server, first["id"], 2) == [
        change("Post", "add", first["id"], {"logId": short_id, "time": datetime.datetime(2018, 6, 1, 10, 30, 0, 500000),
                                            "kind": "text", "nick": nick, "text": "Hello", "position": 1}),
        change("Post", "remove", first["id"], {"logId": short_id}),
    ]
    assert wait_for_history(server, second["id"], 3)[1:] == [
        change("Post", "edit", second["id"], {"time": None, "kind": None, "nick": None, "text": None}),
        change("Post", "move", second["id"], {"logId": short_id, "targetIndex": 1}),
    ]
    lines = [line for line in server.wait_for_log(f"op=remove id={long_id} ").splitlines() if f"id={long_id} " in line]
    pattern = (r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d Change: time=\[\w{3} \w{3} \d\d \d\d:\d\d \S+\] "
               r"model=Log op=(\S+) id=" + re.escape(long_id) + " author=" + re.escape(user_id) + "$")
    assert [re.match(pattern, line).group(1) for line in lines] == ["add", "edit", "remove"], lines
    graphql(server, "mutation($id: String!) { removeCharacter(id: $id) { id } }", {"id": character}, cookie=cookie)


def test_logs_list_the_100_newest_unless_the_filter_narrows_them(start_server):
    start = datetime.datetime(2018, 3, 4, tzinfo=datetime.timezone.utc)

    def prepare(db):
        logs = []
        for i in range(1, 106):
            date = start + datetime.timedelta(minutes=i)
            channel = "#b" if i % 3 == 0 else "#a"
            logs.append({"_id": date.strftime("%Y-%m-%d_%H%M%S000_") + channel[1:], "shortId": f"L{i}",
                         "date": date, "channel": channel, "open": i % 7 == 0, "characterIds": []})
        db["scrivo3.logs"].insert_many(logs)

    server = start_server(prepare)
    newest = [f"L{i}" for i in range(105, 0, -1)]
    cases = {
        "": newest[:100],
        "(filter: {})": newest[:100],
        "(filter: {open: true})": [f"L{i}" for i in range(105, 0, -1) if i % 7 == 0],
        "(filter: {channels: []})": newest,
        "(filter: {search: \"\", open: false})": newest,
        "(filter: {channels: [\"#b\"], limit: 0})": [f"L{i}" for i in range(105, 0, -1) if i % 3 == 0],
        "(filter: {limit: 2})": ["L105", "L104"],
    }
    for filter_text, expected in cases.items():
        answer = graphql(server, "{ logs%s { shortId } }" % filter_text)
        assert "errors" not in answer, (filter_text, answer)
        assert [log["shortId"] for log in answer["data"]["logs"]] == expected, filter_text
    refused = graphql(server, "{ logs(filter: {limit: -5}) { shortId } }")
    assert refused["data"] is None and messages(refused) == ["limit must be 0 or more"]


@pytest.fixture
def keeper_log(server, login):
    """A log with two posts, and the keeper's cookie."""
    user_id, cookie = login(KEEPER)
    log = add_log(server, cookie, unique(), f"2018-06-0{secrets.randbelow(9) + 1}T12:00:00.{secrets.randbelow(999):03}Z")
    posts = [add_post(server, cookie, log["shortId"], "Tia", "a"), add_post(server, cookie, log["shortId"], "Ren", "b")]
    # Their change records land in the background: let them, before a test counts.
    for object_id in [log["id"], posts[0]["id"], posts[1]["id"]]:
        assert len(wait_for_history(server, object_id, 1)) == 1
    yield log, posts, cookie
    graphql(server, "mutation($id: String!) { removeLog(id: $id) { id } }", {"id": log["id"]}, cookie=cookie)


NO_ZONE = 'parsing time "2018-06-01T12:00:00": missing zone ("Z" or an offset such as +02:00)'
REFUSALS = {
    "addLog without zone": ("mutation { addLog(input: {date: \"2018-06-01T12:00:00\", channel: \"#e2e-never\"}) { id } }",
                            NO_ZONE),
    "addPost without zone, unknown log": (
        'mutation { addPost(input: {logId: "L0", time: "2018-06-01T12:00:00", kind: "text", nick: "N", text: "x"}) '
        "{ id } }", NO_ZONE),
    "addPost to an unknown short ID": (
        'mutation { addPost(input: {logId: "L0", time: "2018-06-01T12:00:00Z", kind: "text", nick: "N", text: "x"}) '
        "{ id } }", "not found"),
    "addPost to an unknown long ID": (
        'mutation { addPost(input: {logId: "1999-01-01_000000000_none", time: "2018-06-01T12:00:00Z", kind: "text", '
        'nick: "N", text: "x"}) { id } }', "not found"),
    "addPost with an empty kind": (
        'mutation { addPost(input: {logId: "LOG", time: "2018-06-01T12:00:00Z", kind: "", nick: "N", text: "x"}) '
        "{ id } }", "Missing/empty parameters"),
    "addPost with an empty nick": (
        'mutation { addPost(input: {logId: "LOG", time: "2018-06-01T12:00:00Z", kind: "text", nick: "", text: "x"}) '
        "{ id } }", "Missing/empty parameters"),
    "addPost with an empty text": (
        'mutation { addPost(input: {logId: "LOG", time: "2018-06-01T12:00:00Z", kind: "text", nick: "N", text: ""}) '
        "{ id } }", "Missing/empty parameters"),
    "editPost with a time without zone": (
        'mutation { editPost(input: {id: "POST", time: "2018-06-01T12:00:00"}) { id } }', NO_ZONE),
    "editPost of an unknown post": ('mutation { editPost(input: {id: "Pnone", text: "x"}) { id } }', "not found"),
    "movePost to 0": ('mutation { movePost(input: {id: "POST", toPosition: 0}) { id } }', "Invalid position"),
    "movePost past the last": ('mutation { movePost(input: {id: "POST", toPosition: 3}) { id } }',
                               "No post found at the position"),
    "movePost of an unknown post": ('mutation { movePost(input: {id: "Pnone", toPosition: 1}) { id } }', "not found"),
    "removePost of an unknown post": ('mutation { removePost(id: "Pnone") { id } }', "not found"),
    "editLog of an unknown log": ('mutation { editLog(input: {id: "L0", title: "x"}) { id } }', "not found"),
    "removeLog of an unknown long ID": ('mutation { removeLog(id: "1999-01-01_000000000_none") { id } }', "not found"),
}


@pytest.mark.parametrize("name", REFUSALS.keys())
def test_refusals_answer_their_text_and_write_nothing(server, keeper_log, name):
    log, posts, cookie = keeper_log
    text, error = REFUSALS[name]
    text = text.replace('"LOG"', '"%s"' % log["shortId"]).replace('"POST"', '"%s"' % posts[0]["id"])
    counts = {c: server.db[c].count_documents({}) for c in ["scrivo3.logs", "scrivo3.posts", "common.history",
                                                           "common.channels"]}
    stored_posts = list(server.db["scrivo3.posts"].find({"logId": log["shortId"]}).sort("_id", 1))
    answer = graphql(server, text, cookie=cookie)
    assert answer["data"] is None
    assert messages(answer) == [error]
    assert {c: server.db[c].count_documents({}) for c in counts} == counts
    assert list(server.db["scrivo3.posts"].find({"logId": log["shortId"]}).sort("_id", 1)) == stored_posts
    assert add_post(server, cookie, log["shortId"], "Kala", "next")["position"] == 3, "no position was used"


def test_writes_need_a_login_with_their_permission(server, keeper_log, login):
    log, posts, _ = keeper_log
    mutations = [
        'mutation { addLog(input: {date: "2018-06-01T12:00:00Z", channel: "#e2e-never"}) { id } }',
        'mutation { editLog(input: {id: "LOG", title: "x"}) { id } }',
        'mutation { removeLog(id: "LOG") { id } }',
        'mutation { addPost(input: {logId: "LOG", time: "2018-06-01T12:00:00Z", kind: "text", nick: "N", text: "x"}) '
        "{ id } }",
        'mutation { editPost(input: {id: "POST", text: "x"}) { id } }',
        'mutation { movePost(input: {id: "POST", toPosition: 2}) { id } }',
        'mutation { removePost(id: "POST") { id } }',
    ]
    mutations = [m.replace('"LOG"', '"%s"' % log["shortId"]).replace('"POST"', '"%s"' % posts[0]["id"])
                 for m in mutations]
    before = list(server.db["scrivo3.posts"].find({"logId": log["shortId"]}).sort("_id", 1))
    stored_log = server.db["scrivo3.logs"].find_one({"_id": log["id"]})
    # The same permissions under other names, and a session of nobody.
    _, cookie = login(["member", "log.view", "post.add.own", "Post.Edit"])
    for who in [cookie, None, "f" * 64]:
        for mutation in mutations:
            answer = graphql(server, mutation, cookie=who)
            assert answer["data"] is None and messages(answer) == ["Unauthorized"], mutation
    assert server.db["scrivo3.logs"].find_one({"_id": log["id"]}) == stored_log
    assert list(server.db["scrivo3.posts"].find({"logId": log["shortId"]}).sort("_id", 1)) == before
    assert history(server, log["id"])[1:] == [] and history(server, posts[0]["id"])[1:] == []
    login(KEEPER)  # the fixture's cookie removes the log at the end


@pytest.mark.parametrize("value", ["$gt", '{"$ne": null}', "a.b", "nul\u0000byte", "$where"])
def test_user_strings_are_values_never_operators(server, login, value):
    _, cookie = login(KEEPER)
    channel = "#" + value + secrets.token_hex(3)
    log = add_log(server, cookie, channel, f"2018-07-0{secrets.randbelow(9) + 1}T12:00:00Z", title=value, event=value,
                  description=value)
    try:
        assert (log["channelName"], log["title"], log["event"], log["description"]) == (channel, value, value, value)
        post = add_post(server, cookie, log["shortId"], value, value, kind=value)
        assert (post["kind"], post["nick"], post["text"]) == (value, value, value)
        listed = graphql(server, "query($c: String!, $e: String!) { logs(filter: {channels: [$c], events: [$e]}) "
                                 "{ shortId channel { name } } }", {"c": channel, "e": value})
        assert listed == {"data": {"logs": [{"shortId": log["shortId"], "channel": {"name": channel}}]}}
        kinds = graphql(server, "query($id: String!, $k: String!) { log(id: $id) { posts(kinds: [$k]) { nick } } }",
                        {"id": log["shortId"], "k": value})
        assert kinds == {"data": {"log": {"posts": [{"nick": value}]}}}
        none = graphql(server, "query($e: String!) { logs(filter: {events: [$e]}) { id } }", {"e": '{"$ne": null}x'})
        assert none == {"data": {"logs": []}}
    finally:
        graphql(server, "mutation($id: String!) { removeLog(id: $id) { id } }", {"id": log["id"]}, cookie=cookie)
