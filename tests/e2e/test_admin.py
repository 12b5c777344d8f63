"""taldex-admin against the database of a running server: what it grants and
revokes is what a real login through the wiki then holds, --drop logs a user
out everywhere, and every failure exits 1 with a message.

Each case gets a server of its own (a fresh database), so the permissions it
changes never reach another test.
"""

import json
import os
import re
import subprocess

import pytest
import requests

from helpers import unavailable

DEFAULTS = ["member", "log.edit", "log.reorder", "post.edit", "post.move", "file.upload"]
# A guard against a hung command, not a measure.
COMMAND_GUARD_SECONDS = 60


@pytest.fixture(scope="module")
def admin_bin():
    binary = os.environ.get("TALDEX_ADMIN_BIN", "")
    if not binary or not os.access(binary, os.X_OK):
        unavailable("TALDEX_ADMIN_BIN does not name taldex-admin; run the tests through CTest")
    return os.path.abspath(binary)


def run_admin(admin_bin, folder, *args):
    """taldex-admin run in folder, which holds the config.json it reads."""
    return subprocess.run([admin_bin, *args], cwd=folder, capture_output=True, text=True, stdin=subprocess.DEVNULL,
                          timeout=COMMAND_GUARD_SECONDS)


class Browser:
    """One client of the server with its own cookie jar, as a browser would be."""

    def __init__(self, server):
        self.server = server
        self.http = requests.Session()

    def graphql(self, query, variables=None):
        answer = self.http.post(self.server.url + "/graphql", json={"query": query, "variables": variables or {}},
                                timeout=30)
        assert answer.status_code == 200, answer.text
        return answer.json()

    def login(self, user, password):
        answer = self.graphql("mutation($u: String!, $p: String!) { login(username: $u, password: $p) "
                              "{ user { id permissions } } }", {"u": user, "p": password})
        assert "errors" not in answer, answer
        assert "orvane_session" in self.http.cookies
        return answer["data"]["login"]["user"]

    def user(self):
        return self.graphql("{ session { user { id permissions } } }")["data"]["session"]["user"]

    def add_channel(self, name):
        return self.graphql("mutation($n: String!) { addChannel(input: {name: $n}) { name } }", {"n": name})


def unauthorized(answer):
    return answer.get("data") is None and [e["message"] for e in answer["errors"]] == ["Unauthorized"]


# Each case is a list of steps, run in order against a fresh server:
#   ("admin", args, status, pattern)  taldex-admin exits with status and its
#                                     output (stdout, then stderr) matches pattern
#   ("login",)                        a real login through the wiki
#   ("holds", permissions)            the logged-in session's user holds exactly these
#   ("stored", permissions or None)   the user's record holds these (None: no record)
#   ("write", ok)                     addChannel succeeds, or fails with "Unauthorized"
#   ("anonymous",)                    the browser's cookie no longer logs anyone in
CASES = {
    "a grant is seen by the next request and by a new login": [
        ("login",),
        ("holds", DEFAULTS),
        ("write", False),
        ("admin", ["grant", "{user}", "channel.add"], 0, r"^{user}: " + ", ".join(DEFAULTS) + r", channel\.add\n$"),
        ("holds", DEFAULTS + ["channel.add"]),
        ("write", True),
        ("login",),
        ("holds", DEFAULTS + ["channel.add"]),
    ],
    "a revoke makes the next write Unauthorized": [
        ("admin", ["grant", "{user}", "channel.add"], 0, r"created user {user}"),
        ("login",),
        ("write", True),
        ("admin", ["revoke", "{user}", "channel.add", "member"], 0,
         r"^{user}: log\.edit, log\.reorder, post\.edit, post\.move, file\.upload\n$"),
        ("write", False),
        ("holds", DEFAULTS[1:]),
    ],
    "an unknown permission is refused unless forced": [
        ("admin", ["grant", "{user}", "channel.add", "wiki.admin"], 1,
         r'unknown permission "wiki\.admin" \(--force accepts it all the same\); known permissions: member, '
         r"channel\.add, .*file\.remove\n$"),
        ("stored", None),
        ("admin", ["grant", "{user}", "wiki.admin", "--force"], 0, r"wiki\.admin\n$"),
        ("login",),
        ("holds", DEFAULTS + ["wiki.admin"]),
        ("admin", ["revoke", "{user}", "wiki.admin"], 1, r'unknown permission "wiki\.admin"'),
        ("admin", ["revoke", "--force", "{user}", "wiki.admin"], 0, r"^{user}: " + ", ".join(DEFAULTS) + r"\n$"),
    ],
    "a user who never logged in gets the defaults first": [
        ("admin", ["grant", "{user}", "story.add", "member"], 0,
         r"^created user {user}, who never logged in, with the default permissions\n"
         r"{user}: " + ", ".join(DEFAULTS) + r", story\.add\n$"),
        ("stored", DEFAULTS + ["story.add"]),
        ("login",),
        ("holds", DEFAULTS + ["story.add"]),
        ("admin", ["users"], 0, r"^{user}: " + ", ".join(DEFAULTS) + r", story\.add\n$"),
    ],
    "sessions --drop logs the user out everywhere": [
        ("admin", ["sessions", "{user}"], 0, r"^{user} has no stored sessions\n$"),
        ("login",),
        ("admin", ["sessions", "{user}"], 0,
         r"^1 session of {user}, the most recently used first:\n  [0-9a-f]{{8}}…  used \S+\n$"),
        ("admin", ["sessions", "{user}", "--drop"], 0, r"^dropped 1 session of {user}: logged out everywhere\n$"),
        ("anonymous",),
        ("write", False),
    ],
    "revoke of a user who never logged in fails": [
        ("admin", ["revoke", "{user}", "member"], 1, r'no user "{user}" \(the user never logged in\)\n$'),
        ("stored", None),
    ],
}


@pytest.mark.parametrize("steps", CASES.values(), ids=CASES.keys())
def test_admin_commands_against_a_running_server(start_server, admin_bin, wiki_account, steps):
    server = start_server()
    user, password = wiki_account
    browser = Browser(server)
    channel = 0
    for step in steps:
        kind = step[0]
        if kind == "admin":
            args = [a.format(user=user) for a in step[1]]
            done = run_admin(admin_bin, server.folder, *args)
            output = done.stdout + done.stderr
            assert done.returncode == step[2], f"{args}: {output}"
            assert re.search(step[3].format(user=re.escape(user)), output, re.DOTALL), f"{args}: {output!r}"
        elif kind == "login":
            browser.login(user, password)
        elif kind == "holds":
            assert browser.user() == {"id": user, "permissions": step[1]}
        elif kind == "stored":
            record = server.db["core.users"].find_one({"_id": user})
            if step[1] is None:
                assert record is None
            else:
                assert record == {"_id": user, "permissions": step[1]}
                assert list(record) == ["_id", "permissions"], "the stored layout"
        elif kind == "write":
            channel += 1
            answer = browser.add_channel(f"#admin-{channel}")
            if step[1]:
                assert answer == {"data": {"addChannel": {"name": f"#admin-{channel}"}}}
            else:
                assert unauthorized(answer), answer
        elif kind == "anonymous":
            assert "orvane_session" in browser.http.cookies, "the old cookie is still sent"
            assert browser.user() is None
        else:
            raise AssertionError(f"unknown step {step}")


def test_sessions_never_print_a_session_id_whole(start_server, admin_bin, wiki_account):
    server = start_server()
    user, password = wiki_account
    browsers = [Browser(server), Browser(server)]
    for browser in browsers:
        browser.login(user, password)
    listed = run_admin(admin_bin, server.folder, "sessions", user)
    assert listed.returncode == 0, listed.stderr
    for browser in browsers:
        session_id = browser.http.cookies["orvane_session"]
        assert session_id[:9] not in listed.stdout
        assert f"{session_id[:8]}…" in listed.stdout
    assert listed.stdout.startswith(f"2 sessions of {user}")


def write_config(folder, database):
    config = {"database": {"host": "127.0.0.1", "port": 1, "db": "admin_down"}}
    config["database"].update(database)
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f)


FAILURES = {
    "the database is down": (
        {"port": 1}, ["users"], r"^taldex-admin: cannot use the database at 127\.0\.0\.1:1: .+\n$"),
    "no configuration file": (
        None, ["users"], r"Failed to load configuration files\n$"),
    "bad usage shows the usage": (
        {}, ["promote", "Tester"], r'^taldex-admin: unknown command "promote"\n\nusage: taldex-admin COMMAND'),
    "a user ID never holds @": (
        {}, ["grant", "Tester@bot", "member"], r'the user of the login "Tester@bot" is "Tester"\n$'),
}


@pytest.mark.parametrize("database, args, pattern", FAILURES.values(), ids=FAILURES.keys())
def test_failures_exit_1_with_a_message(tmp_path, admin_bin, database, args, pattern):
    if database is not None:
        write_config(tmp_path, database)
    done = run_admin(admin_bin, tmp_path, *args)
    assert done.returncode == 1
    assert done.stdout == ""
    assert re.search(pattern, done.stderr, re.DOTALL), done.stderr


def test_help_prints_the_usage_and_exits_0(tmp_path, admin_bin):
    done = run_admin(admin_bin, tmp_path, "help")
    assert done.returncode == 0
    assert done.stdout.startswith("usage: taldex-admin COMMAND [ARGUMENTS]\n")
    assert "Known permissions: member, channel.add" in done.stdout
