"""taldex-import and taldex-export against the running server: each format's
file imported and exported as text gives back its spoken lines and actions;
an interrupted or killed import run again adds no post twice; a refused login
and a refused post end with exit status 1 and a message naming the cause (and
the line); the password prompt keeps the password off the terminal; the dry
run writes nothing, and needs no server; a rerun after posts were edited and
added on the server adds nothing; a ZNC session across midnight stays one log;
the night the clocks go back keeps its order; a Windows-1252 mIRC log reads
with --encoding; the HTML and JSON exports show the log.

Every import goes through the API with the stack's wiki account, so each post
is also a "Post"/"add" change record, and positions follow the file.
"""

import fcntl
import json
import os
import pty
import select
import signal
import subprocess
import termios
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import pytest
import requests

from helpers import graphql, unavailable, unique, wait_for_history

# Guards against a hung command or a stuck wait, not measures.
COMMAND_GUARD_SECONDS = 120
WAIT_GUARD_SECONDS = 60
WRITER = ["member", "log.add", "post.add"]

EVENING = [
    "23:40 <Bram> Welcome to the Prancing Pony, traveller.",
    "23:41  * Alice shakes the rain from her cloak.",
    "23:41 <Alice> A room for the night, if you have one.",
    "23:43 <Alice> And something warm to drink. Unterwegs since dawn…",
    "23:44  * Bram slides a mug of mulled cider across the bar ☕",
    "23:51 <Corin> (ooc: sorry I'm late!)",
    "23:59 <Corin> The night is young.",
    "00:00  * Corin lights his pipe.",
    "00:02 <Bram> Last call!",
    "00:04 <Bram> Closing up.",
]
# The ZNC file is one day's: the same evening three hours earlier.
ZNC_EVENING = [line.replace("23:", "20:", 1) if line.startswith("23:") else line for line in EVENING]
ZNC_EVENING[7:] = ["21:00  * Corin lights his pipe.", "21:02 <Bram> Last call!", "21:04 <Bram> Closing up."]

FORMATS = {
    "irssi": ("irssi/#tavern.log", [], EVENING),
    "weechat": ("weechat/irc.libera.#tavern.weechatlog", [], EVENING),
    "hexchat": ("hexchat/libera-#tavern.log", [], EVENING),
    "mirc": ("mirc/#tavern.Libera.log", [], EVENING),
    "znc": ("znc/#tavern/2018-03-04.log", [], ZNC_EVENING),
    "plain": ("plain/session.txt", ["--date", "2018-03-04"], EVENING),
}


def _binary(variable, name):
    binary = os.environ.get(variable, "")
    if not binary or not os.access(binary, os.X_OK):
        unavailable(f"{variable} does not name {name}; run the tests through CTest")
    return os.path.abspath(binary)


@pytest.fixture(scope="module")
def tools():
    fixtures = os.environ.get("TALDEX_FIXTURES_DIR", "")
    if not fixtures:
        unavailable("TALDEX_FIXTURES_DIR not set; run the tests through CTest")
    return {"import": _binary("TALDEX_IMPORT_BIN", "taldex-import"),
            "export": _binary("TALDEX_EXPORT_BIN", "taldex-export"),
            "fixtures": os.path.join(fixtures, "irclogs")}


@pytest.fixture
def writer(login, wiki_account):
    """The wiki account, allowed to make logs and add posts: (user ID, password)."""
    user_id, _ = login(WRITER)
    return user_id, wiki_account[1]


def run_import(tools, url, user, password, *args, extra_env=None):
    env = {key: value for key, value in os.environ.items() if key != "TALDEX_PASSWORD"}
    if password is not None:
        env["TALDEX_PASSWORD"] = password
    env.update(extra_env or {})
    return subprocess.run([tools["import"], "--server", url, "--user", user, "--tz", "Europe/Berlin", *args],
                          capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL,
                          timeout=COMMAND_GUARD_SECONDS)


def run_export(tools, url, *args):
    return subprocess.run([tools["export"], "--server", url, "--tz", "Europe/Berlin", *args], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=COMMAND_GUARD_SECONDS)


def spoken_and_actions(text):
    return [line for line in text.splitlines() if line[6:7] == "<" or line[5:9] == "  * "]


def stored_log(server, channel):
    logs = list(server.db["scrivo3.logs"].find({"channel": channel}))
    assert len(logs) == 1, logs
    return logs[0]


def stored_posts(server, short_id):
    return list(server.db["scrivo3.posts"].find({"logId": short_id}).sort("position", 1))


def plain_file(path, count):
    """A plain log of count spoken lines by Bram, one a second from 20:00:00."""
    with open(path, "w", encoding="utf-8") as f:
        for i in range(count):
            seconds = 20 * 3600 + i
            f.write(f"[{seconds // 3600 % 24:02}:{seconds // 60 % 60:02}:{seconds % 60:02}] <Bram> line {i + 1}\n")


def wait_until(predicate, what):
    deadline = time.monotonic() + WAIT_GUARD_SECONDS
    while not predicate():
        if time.monotonic() > deadline:
            raise AssertionError(f"waited in vain for {what}")
        time.sleep(0.05)


def settled_count(server, short_id):
    """The number of the log's posts once it stops changing: a request the
    killed tool left on its way may still be running on the server."""
    previous = -1
    deadline = time.monotonic() + WAIT_GUARD_SECONDS
    while True:
        count = server.db["scrivo3.posts"].count_documents({"logId": short_id})
        if count == previous or time.monotonic() > deadline:
            return count
        previous = count
        time.sleep(0.5)


@pytest.mark.parametrize("name", FORMATS.keys())
def test_round_trip_gives_back_the_spoken_lines_and_actions(server, tools, writer, name):
    path, options, want = FORMATS[name]
    user, password = writer
    channel = unique("#e2e-irc")
    imported = run_import(tools, server.url, user, password, "--channel", channel, *options,
                          os.path.join(tools["fixtures"], path))
    assert imported.returncode == 0, imported.stderr
    short_id = imported.stdout.splitlines()[-1]
    assert short_id.startswith("L")
    assert f"to the log {short_id} in {channel} ({name}, " in imported.stdout
    assert imported.stderr == f"taldex-import: made the log {short_id} in {channel}\n"

    exported = run_export(tools, server.url, short_id)
    assert exported.returncode == 0, exported.stderr
    assert spoken_and_actions(exported.stdout) == want
    if name != "znc":
        assert "--- Day changed Mon Mar 05 2018" in exported.stdout

    log = stored_log(server, channel)
    assert log["shortId"] == short_id
    posts = stored_posts(server, short_id)
    assert [post["position"] for post in posts] == list(range(1, 11))
    assert [post["kind"] for post in posts] == ["text", "action", "text", "text", "action",
                                                "text", "text", "action", "text", "text"]
    changes = wait_for_history(server, posts[-1]["_id"], 1)
    assert [(change["model"], change["op"], change["author"]) for change in changes] == [("Post", "add", user)]


def test_events_in_the_clients_default_wording_publish_no_host_and_actions_stay(server, tools, writer):
    user, password = writer
    channel = unique("#e2e-irc")
    imported = run_import(tools, server.url, user, password, "--channel", channel, "--events", "--show-skipped",
                          os.path.join(tools["fixtures"], "hexchat/libera-#harbour.log"))
    assert imported.returncode == 0, imported.stderr
    out = imported.stdout.splitlines()
    short_id = out[-1]
    assert out[:9] == [
        "line 3 (the client's own): Oct 25 20:00:01 *\\x09Now talking on #harbour",
        "line 4 (the client's own): Oct 25 20:00:01 *\\x09Topic for #harbour is: The harbour at dusk",
        "line 5 (the client's own): Oct 25 20:00:01 *\\x09Topic for #harbour set by Bram (Sat Oct 25 19:00:00 2025)",
        "line 6 (the client's own): Oct 25 20:00:02 *\\x09Users on #harbour: @Bram Thorne Mira Corin",
        "line 26 (the client's own): Oct 25 20:07:00 *\\x09Disconnected (Connection reset by peer)",
        "line 27 (the client's own): Oct 25 20:07:05 *\\x09Looking up irc.libera.chat",
        "line 28 (the client's own): Oct 25 20:07:06 *\\x09Connecting to irc.libera.chat (203.0.113.5:6697) port 6697...",
        "line 29 (the client's own): Oct 25 20:07:10 *\\x09Now talking on #harbour",
        "line 32 (the client's own): **** ENDING LOGGING AT Sat Oct 25 20:08:00 2025",
    ]
    assert out[9] == (f"added 21 posts from {os.path.join(tools['fixtures'], 'hexchat/libera-#harbour.log')} to the log "
                      f"{short_id} in {channel} (hexchat, 4 requests); left out 9 lines of the client's own")
    posts = stored_posts(server, short_id)
    assert [(post["kind"], post["nick"], post["text"]) for post in posts if post["kind"] in ("text", "action")] == [
        ("text", "Bram", "The tide is turning."),
        ("action", "Thorne", "has kicked the door open"),
        ("action", "Mira", "was kicked by her horse"),
        ("text", "Ren", "I bring news from the Guild."),
        ("action", "Ren", "has quit (the Guild) and joined the watch."),
        ("action", "Mira", "has left the stable door open"),
        ("action", "Mira_away", "stretches."),
    ]
    assert [(post["kind"], post["nick"]) for post in posts if post["kind"] in ("join", "part", "quit", "kick", "nick")] == [
        ("join", "Ren"), ("join", "Dara"), ("kick", "Bram"), ("nick", "Mira_away"), ("nick", "Thorne"),
        ("part", "Ren"), ("quit", "Corin"), ("part", "Thorne_")]
    for post in posts:
        for address in ("198.51.100.7", "203.0.113.9", "192.0.2.44", "~"):
            assert address not in post["text"], post


def test_a_file_no_format_reads_clearly_is_refused(server, tools, writer):
    user, password = writer
    channel = unique("#e2e-irc")
    done = run_import(tools, server.url, user, password, "--channel", channel,
                      os.path.join(tools["fixtures"], "quassel/#tavern.txt"))
    assert done.returncode == 1
    assert done.stderr.endswith("no format reads 90% of the file's lines (at best znc reads 8 of 17); the formats "
                                "known are irssi, weechat, hexchat, mirc, znc, plain: name one with --format\n"), done.stderr
    assert done.stdout == ""
    assert server.db["scrivo3.logs"].count_documents({"channel": channel}) == 0


def test_an_interrupted_import_run_again_adds_each_post_once(server, tools, writer, tmp_path):
    user, password = writer
    channel = unique("#e2e-irc")
    path = tmp_path / "session.txt"
    plain_file(path, 5000)
    args = [tools["import"], "--server", server.url, "--user", user, "--tz", "UTC", "--date", "2018-03-04",
            "--channel", channel, str(path)]
    env = dict(os.environ, TALDEX_PASSWORD=password)

    process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env,
                               stdin=subprocess.DEVNULL)
    wait_until(lambda: server.db["scrivo3.logs"].find_one({"channel": channel}) is not None, "the new log")
    short_id = stored_log(server, channel)["shortId"]
    wait_until(lambda: server.db["scrivo3.posts"].count_documents({"logId": short_id}) >= 200, "200 posts")
    process.send_signal(signal.SIGINT)
    out, err = process.communicate(timeout=COMMAND_GUARD_SECONDS)
    assert process.returncode == 1, (out, err)
    assert "run the same command again to add the rest" in err
    stopped_at = settled_count(server, short_id)
    assert 200 <= stopped_at < 5000
    assert err.startswith(f"taldex-import: made the log {short_id} in {channel}\n"
                          f"taldex-import: interrupted: {stopped_at} of 5000 posts are in the log {short_id}")

    again = subprocess.run(args, capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL,
                           timeout=COMMAND_GUARD_SECONDS)
    assert again.returncode == 0, again.stderr
    assert again.stdout.splitlines()[-1] == short_id
    assert f"holds the first {stopped_at} of these posts already; adding the other {5000 - stopped_at}" in again.stderr
    posts = stored_posts(server, short_id)
    assert [post["text"] for post in posts] == [f"line {i}" for i in range(1, 5001)]
    assert [post["position"] for post in posts] == list(range(1, 5001))


def test_a_killed_import_run_again_adds_each_post_once(server, tools, writer, tmp_path):
    user, password = writer
    channel = unique("#e2e-irc")
    path = tmp_path / "session.txt"
    plain_file(path, 1500)
    args = [tools["import"], "--server", server.url, "--user", user, "--tz", "UTC", "--date", "2018-03-04",
            "--channel", channel, str(path)]
    env = dict(os.environ, TALDEX_PASSWORD=password)
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                               stdin=subprocess.DEVNULL)
    wait_until(lambda: server.db["scrivo3.logs"].find_one({"channel": channel}) is not None, "the new log")
    short_id = stored_log(server, channel)["shortId"]
    wait_until(lambda: server.db["scrivo3.posts"].count_documents({"logId": short_id}) >= 150, "150 posts")
    process.kill()
    process.wait(timeout=COMMAND_GUARD_SECONDS)
    killed_at = settled_count(server, short_id)
    assert killed_at < 1500

    again = subprocess.run(args, capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL,
                           timeout=COMMAND_GUARD_SECONDS)
    assert again.returncode == 0, again.stderr
    posts = stored_posts(server, short_id)
    assert [post["text"] for post in posts] == [f"line {i}" for i in range(1, 1501)]
    assert len({post["position"] for post in posts}) == 1500


def test_a_refused_login_writes_nothing(server, tools, writer):
    user, _ = writer
    channel = unique("#e2e-irc")
    done = run_import(tools, server.url, user, "not the password", "--channel", channel,
                      os.path.join(tools["fixtures"], "irssi/#tavern.log"))
    assert done.returncode == 1
    assert done.stdout == ""
    assert done.stderr.startswith(f"taldex-import: login as {user} refused: "), done.stderr
    assert server.db["scrivo3.logs"].count_documents({"channel": channel}) == 0


def test_a_missing_permission_is_named_before_anything_is_written(server, tools, login, wiki_account):
    user, _ = login(["member", "post.add"])
    channel = unique("#e2e-irc")
    done = run_import(tools, server.url, user, wiki_account[1], "--channel", channel,
                      os.path.join(tools["fixtures"], "irssi/#tavern.log"))
    assert done.returncode == 1
    assert done.stderr == (f"taldex-import: {user} lacks the permission \"log.add\", which an operator grants with "
                           f"\"taldex-admin grant {user} log.add\"; nothing was written\n")
    assert server.db["scrivo3.logs"].count_documents({"channel": channel}) == 0


class _Tamperer(BaseHTTPRequestHandler):
    """Passes requests on to the server, but empties the kind of the post whose
    text is the marker, so that the server itself refuses that post."""

    protocol_version = "HTTP/1.1"
    upstream = ""
    marker = ""

    def do_POST(self):  # noqa: N802 (the name http.server calls)
        body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
        for value in (body.get("variables") or {}).values():
            if isinstance(value, dict) and value.get("text") == self.marker:
                value["kind"] = ""
        headers = {"Content-Type": "application/json"}
        if self.headers.get("Cookie"):
            headers["Cookie"] = self.headers["Cookie"]
        answer = requests.post(self.upstream, data=json.dumps(body), headers=headers, timeout=60)
        self.send_response(answer.status_code)
        for name, value in answer.raw.headers.items():
            if name.lower() in ("content-type", "set-cookie"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(answer.content)))
        self.end_headers()
        self.wfile.write(answer.content)

    def log_message(self, *args):
        pass


def test_a_post_the_server_refuses_is_named_by_its_line(server, tools, writer):
    user, password = writer
    channel = unique("#e2e-irc")
    handler = type("Handler", (_Tamperer,), {"upstream": server.url + "/graphql", "marker": "Last call!"})
    proxy = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    thread = threading.Thread(target=proxy.serve_forever, daemon=True)
    thread.start()
    try:
        done = run_import(tools, f"http://127.0.0.1:{proxy.server_port}", user, password, "--channel", channel,
                          os.path.join(tools["fixtures"], "irssi/#tavern.log"))
    finally:
        proxy.shutdown()
    assert done.returncode == 1
    short_id = stored_log(server, channel)["shortId"]
    assert done.stderr.endswith(f"taldex-import: line 21: the server refused its post: Missing/empty parameters; "
                                f"the log {short_id} holds the 8 posts before it\n"), done.stderr
    assert len(stored_posts(server, short_id)) == 8


def test_a_dry_run_needs_no_password_and_writes_nothing(server, tools):
    channel = unique("#e2e-irc")
    done = run_import(tools, server.url, "Nobody", None, "--dry-run", "--channel", channel,
                      os.path.join(tools["fixtures"], "mirc/#tavern.Libera.log"))
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[0] == "format: mirc (told from the lines)"
    assert lines[1] == f"log: a new log in {channel}, dated 2018-03-04T23:40:00+01:00"
    assert lines[2] == "line 8: 2018-03-04T23:40:00+01:00 <Bram> Welcome to the Prancing Pony, traveller."
    assert lines[-1] == (f"dry run: would add 10 posts to a new log in {channel}; left out 9 events and 4 lines of "
                         "the client's own")
    assert server.db["scrivo3.logs"].count_documents({"channel": channel}) == 0


def test_the_prompt_keeps_the_password_off_the_terminal_and_progress_shows(server, tools, writer):
    user, password = writer
    channel = unique("#e2e-irc")
    master, slave = pty.openpty()

    def on_the_terminal():
        # The new session's controlling terminal: what the tool opens as /dev/tty.
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)

    env = {key: value for key, value in os.environ.items() if key != "TALDEX_PASSWORD"}
    process = subprocess.Popen(
        [tools["import"], "--server", server.url, "--user", user, "--tz", "Europe/Berlin", "--channel", channel,
         os.path.join(tools["fixtures"], "weechat/irc.libera.#tavern.weechatlog")],
        stdin=slave, stdout=subprocess.PIPE, stderr=slave, env=env, start_new_session=True,
        preexec_fn=on_the_terminal)
    os.close(slave)
    screen = b""

    def read_until(text):
        nonlocal screen
        deadline = time.monotonic() + WAIT_GUARD_SECONDS
        while text not in screen:
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} not on the terminal: {screen!r}")
            ready, _, _ = select.select([master], [], [], 0.1)
            if ready:
                try:
                    screen += os.read(master, 4096)
                except OSError:  # the tool ended and closed the terminal
                    raise AssertionError(f"{text!r} not on the terminal: {screen!r}") from None

    read_until(f"Password for {user}: ".encode())
    os.write(master, password.encode() + b"\n")
    out, _ = process.communicate(timeout=COMMAND_GUARD_SECONDS)
    read_until(b"added 10 of 10 posts")
    os.close(master)
    assert process.returncode == 0
    assert out.decode().splitlines()[-1].startswith("L")
    assert password.encode() not in screen, "the password is not echoed"
    assert b"\rread 22 lines, added 0 of 10 posts" in screen
    assert b"\rread 22 lines, added 10 of 10 posts" in screen


def test_the_html_and_json_exports_show_the_log(server, tools, writer):
    user, password = writer
    channel = unique("#e2e-irc")
    imported = run_import(tools, server.url, user, password, "--channel", channel,
                          os.path.join(tools["fixtures"], "hexchat/libera-#tavern.log"))
    assert imported.returncode == 0, imported.stderr
    short_id = imported.stdout.splitlines()[-1]
    long_id = stored_log(server, channel)["_id"]

    page = run_export(tools, server.url, "--format", "html", long_id)
    assert page.returncode == 0, page.stderr
    assert page.stdout.startswith("<!DOCTYPE html>")
    assert f"<dt>Channel</dt><dd>{channel}</dd>" in page.stdout
    assert "<dt>Date</dt><dd>Sunday, 4 March 2018, 23:40 (UTC+01:00)</dd>" in page.stdout
    assert "&lt;Bram&gt;</span> Welcome to the Prancing Pony, traveller.</li>" in page.stdout
    assert "<li class=\"action\">" in page.stdout
    assert "<script" not in page.stdout and "http" not in page.stdout.split("</head>")[1]

    exported = run_export(tools, server.url, "--format", "json", short_id)
    assert exported.returncode == 0, exported.stderr
    log = json.loads(exported.stdout)
    answer = graphql(server, "query($id: String!) { log(id: $id) { id shortId channelName posts { kind nick text "
                             "position } } }", {"id": short_id})
    assert "errors" not in answer, answer
    want = answer["data"]["log"]
    assert (log["id"], log["shortId"], log["channelName"]) == (want["id"], want["shortId"], want["channelName"])
    assert [{key: post[key] for key in ("kind", "nick", "text", "position")} for post in log["posts"]] == want["posts"]

    missing = run_export(tools, server.url, "L999999")
    assert missing.returncode == 1
    assert missing.stdout == ""
    assert missing.stderr == "taldex-export: there is no log \"L999999\" on the server\n"


def test_a_dry_run_without_a_server_says_it_looked_for_no_earlier_import(tools):
    path = os.path.join(tools["fixtures"], "mirc/#tavern.Libera.log")
    done = subprocess.run([tools["import"], "--dry-run", "--tz", "Europe/Berlin", path], capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=COMMAND_GUARD_SECONDS)
    assert done.returncode == 0, done.stderr
    lines = done.stdout.splitlines()
    assert lines[1] == ("log: a new log in #tavern, dated 2018-03-04T23:40:00+01:00; no server given, so no earlier "
                        "import of this file was looked for")
    assert lines[-1].startswith("dry run: would add 10 posts to a new log in #tavern")


def test_a_rerun_after_changes_on_the_server_adds_nothing_twice(server, tools, login, wiki_account):
    user, cookie = login(WRITER + ["post.edit"])
    password = wiki_account[1]
    channel = unique("#e2e-irc")
    path = os.path.join(tools["fixtures"], "irssi/#tavern.log")
    first = run_import(tools, server.url, user, password, "--channel", channel, path)
    assert first.returncode == 0, first.stderr
    short_id = first.stdout.splitlines()[-1]
    posts = stored_posts(server, short_id)
    edited = graphql(server, "mutation($input: EditPostInput!) { editPost(input: $input) { text } }",
                     {"input": {"id": posts[3]["_id"], "text": "And something warm to drink."}}, cookie)
    assert "errors" not in edited, edited
    added = graphql(server, "mutation($input: AddPostInput!) { addPost(input: $input) { position } }",
                    {"input": {"logId": short_id, "time": "2018-03-04T23:10:00Z", "kind": "text", "nick": "Alice",
                               "text": "(ooc: thanks, all!)"}}, cookie)
    assert "errors" not in added, added

    again = run_import(tools, server.url, user, password, "--channel", channel, path)
    assert again.returncode == 0, again.stderr
    assert again.stdout == f"nothing to add: the log {short_id} holds all 10 posts of {path} already\n{short_id}\n"
    texts = [post["text"] for post in stored_posts(server, short_id)]
    assert len(texts) == 11
    assert texts[3] == "And something warm to drink."
    assert texts[-1] == "(ooc: thanks, all!)"


def test_a_session_across_midnight_in_znc_day_files_is_one_log(server, tools, writer):
    user, password = writer
    channel = unique("#e2e-irc")
    done = [run_import(tools, server.url, user, password, "--channel", channel,
                       os.path.join(tools["fixtures"], f"znc/#tavern/{day}.log"))
            for day in ("2018-03-10", "2018-03-11")]
    assert [run.returncode for run in done] == [0, 0], [run.stderr for run in done]
    short_id = done[0].stdout.splitlines()[-1]
    assert done[1].stdout.splitlines()[-1] == short_id
    assert done[1].stderr == (f"taldex-import: continuing the log {short_id} of the day before, whose last post is "
                              "1 minute before this file's first\n")
    assert server.db["scrivo3.logs"].count_documents({"channel": channel}) == 1
    posts = stored_posts(server, short_id)
    assert [post["text"] for post in posts] == ["The fire is lit; sit down, all of you.", "sits by the hearth.",
                                                "Tell us of the road north.", "It is long, and it is cold.",
                                                "pours another round."]
    assert [post["position"] for post in posts] == [1, 2, 3, 4, 5]


def test_the_night_the_clocks_go_back_keeps_its_order(server, tools, writer, tmp_path):
    user, password = writer
    channel = unique("#e2e-irc")
    path = tmp_path / "night.log"
    path.write_text("--- Log opened Sun Oct 26 01:50:12 2025\n"
                    "01:50 <Bram> one\n02:10 <Bram> two\n02:50  * Alice three\n"
                    "02:05 <Bram> four\n02:40 <Alice> five\n03:05 <Bram> six\n"
                    "--- Log closed Sun Oct 26 03:06:00 2025\n", encoding="utf-8")
    done = run_import(tools, server.url, user, password, "--channel", channel, str(path))
    assert done.returncode == 0, done.stderr
    posts = stored_posts(server, done.stdout.splitlines()[-1])
    assert [(post["time"].strftime("%Y-%m-%dT%H:%M"), post["text"]) for post in posts] == [
        ("2025-10-25T23:50", "one"), ("2025-10-26T00:10", "two"), ("2025-10-26T00:50", "three"),
        ("2025-10-26T01:05", "four"), ("2025-10-26T01:40", "five"), ("2025-10-26T02:05", "six")]


def test_an_older_mirc_log_in_windows_1252(server, tools, writer):
    user, password = writer
    channel = unique("#e2e-irc")
    done = run_import(tools, server.url, user, password, "--channel", channel, "--encoding", "cp1252",
                      os.path.join(tools["fixtures"], "mirc/cp1252/#tavern.Libera.log"))
    assert done.returncode == 0, done.stderr
    posts = stored_posts(server, done.stdout.splitlines()[-1])
    assert [post["text"] for post in posts] == ["Willkommen im Gasthaus, Reisende – ein Café?",
                                                "schüttelt den Regen aus dem Mantel…", "Gern, für 5 €."]
