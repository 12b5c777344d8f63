"""A 5,000-line IRC log imported with taldex-import, beside the same addPost
calls made directly, against one server in the same run.

    source $TALDEX_STACK_DIR/env.sh
    .cache/venv/bin/python tools/bench/import/import_bench.py \\
        --server build/release/src/cmd/taldex-graphiql/taldex-graphiql \\
        --import build/release/src/cmd/taldex-import/taldex-import [--lines 5000] [--rounds 3]

Three ways, each into a fresh log of its own channel, per round:
  import   taldex-import on the file (login, log look-up, addLog, batches of
           aliased addPost fields, logout), timed from start to exit;
  direct   one addPost mutation per request, on one kept-alive connection,
           after the same login and addLog, timed over the addPost calls;
  batched  the tool's batches (100 aliased addPost fields a request) sent
           directly, timed the same way: what the tool's batching gives
           without the tool.
Printed: seconds, requests, posts/s and the server's CPU seconds (user and
system, from /proc) per round and way, then the medians with each way's time
as a ratio to direct's. Before each way the server is left until its CPU time
stops growing (every added post starts a background derivation of the log's
characters) and the logs and posts are cleared; the ways take turns at going
first.

The server runs on port 17000 under the lock /tmp/taldex-17000.lock, with a
database of its own that is dropped at the end. The stack's wiki account logs
in; its record is given "log.add" and "post.add" in that database.
"""

import argparse
import datetime
import fcntl
import json
import os
import re
import secrets
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

import pymongo
import requests

PORT = 17000
URL = f"http://127.0.0.1:{PORT}"
LOCK_PATH = "/tmp/taldex-17000.lock"
BATCH = 100


def env(name):
    value = os.environ.get(name, "")
    if not value:
        sys.exit(f"import_bench: {name} not set; source the stack's env.sh")
    return value


def listening():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1):
            return True
    except OSError:
        return False


def start_server(binary, folder, config):
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f)
    log = open(os.path.join(folder, "server.log"), "wb")
    process = subprocess.Popen([binary], cwd=folder, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 60
    while not listening():
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            sys.exit("import_bench: the server did not start; see " + os.path.join(folder, "server.log"))
        time.sleep(0.05)
    return process


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def wait_idle(pid):
    """Until the server's CPU time grows by less than 10 ms in half a second."""
    previous = cpu_seconds(pid)
    deadline = time.monotonic() + 600
    while time.monotonic() < deadline:
        time.sleep(0.5)
        now = cpu_seconds(pid)
        if now - previous < 0.01:
            return
        previous = now


def make_log(path, lines):
    """An irssi log of spoken lines and actions, a few seconds apart, from 20:00 on."""
    with open(path, "w", encoding="utf-8") as f:
        f.write("--- Log opened Sun Mar 04 20:00:00 2018\n")
        nicks = ["Alice", "Bram", "Corin", "Dara"]
        for i in range(lines):
            minutes = 20 * 60 + i // 6
            stamp = f"{minutes // 60 % 24:02}:{minutes % 60:02}"
            nick = nicks[i % len(nicks)]
            if i % 5 == 4:
                f.write(f"{stamp}  * {nick} does the {i + 1}th thing, slowly and with care.\n")
            else:
                f.write(f"{stamp} <{nick}> This is line {i + 1} of the evening, with a few words more to read.\n")


class Direct:
    """The API called directly: a logged-in session on one connection."""

    def __init__(self, user, password):
        self.http = requests.Session()
        self.requests = 0
        answer = self.call("mutation($u: String!, $p: String!) { login(username: $u, password: $p) { user { id } } }",
                           {"u": user, "p": password})
        if answer.get("errors"):
            sys.exit(f"import_bench: login refused: {answer['errors']}")

    def call(self, query, variables):
        self.requests += 1
        answer = self.http.post(URL + "/graphql", data=json.dumps({"query": query, "variables": variables}),
                                headers={"Content-Type": "application/json"}, timeout=300)
        answer.raise_for_status()
        return answer.json()

    def add_log(self, channel, date):
        answer = self.call("mutation($i: LogAddInput!) { addLog(input: $i) { shortId } }",
                           {"i": {"date": date, "channel": channel}})
        if answer.get("errors"):
            sys.exit(f"import_bench: addLog refused: {answer['errors']}")
        return answer["data"]["addLog"]["shortId"]


def posts_of(path):
    """The posts the tool adds for the generated file: the same inputs for the direct ways."""
    posts = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            match = re.match(r"^(\d\d):(\d\d) (?:<(\w+)> (.*)| \* (\w+) (.*))$", line.rstrip("\n"))
            if not match:
                continue
            hour, minute = int(match[1]), int(match[2])
            kind, nick, text = ("text", match[3], match[4]) if match[3] else ("action", match[5], match[6])
            posts.append({"time": f"2018-03-04T{hour:02}:{minute:02}:00Z", "kind": kind, "nick": nick, "text": text})
    return posts


def run_direct(direct, short_id, posts, batch):
    document_cache = {}
    start = time.monotonic()
    for first in range(0, len(posts), batch):
        chunk = posts[first:first + batch]
        if len(chunk) not in document_cache:
            variables = ", ".join(f"$p{i}: AddPostInput!" for i in range(len(chunk)))
            fields = " ".join(f"p{i}: addPost(input: $p{i}) {{ position }}" for i in range(len(chunk)))
            document_cache[len(chunk)] = f"mutation AddPosts({variables}) {{ {fields} }}"
        answer = direct.call(document_cache[len(chunk)],
                             {f"p{i}": dict(post, logId=short_id) for i, post in enumerate(chunk)})
        if answer.get("errors"):
            sys.exit(f"import_bench: addPost refused: {answer['errors'][:1]}")
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--server", required=True)
    parser.add_argument("--import", dest="tool", required=True)
    parser.add_argument("--lines", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    user, password = env("TALDEX_WIKI_USER"), env("TALDEX_WIKI_PASSWORD")

    stack_dir = os.environ.get("TALDEX_STACK_DIR", "/tmp/taldex-stack")
    with open(os.path.join(stack_dir, "config.json"), encoding="utf-8") as f:
        config = json.load(f)
    config["database"]["db"] = f"bench_import_{secrets.token_hex(5)}"
    mongo = pymongo.MongoClient(config["database"]["host"], int(config["database"]["port"]), directConnection=True)
    db = mongo[config["database"]["db"]]
    db["core.users"].insert_one({"_id": user.split("@")[0], "permissions": ["member", "log.add", "post.add"]})

    work = tempfile.mkdtemp(prefix="import-bench-")
    path = os.path.join(work, "#bench.log")
    make_log(path, args.lines)
    posts = posts_of(path)
    if len(posts) != args.lines:
        sys.exit(f"import_bench: the generated file holds {len(posts)} posts, not {args.lines}")

    lock = open(LOCK_PATH, "a+")
    fcntl.flock(lock, fcntl.LOCK_EX)
    server = start_server(os.path.abspath(args.server), work, config)
    print(f"import bench: {args.lines} lines, {os.cpu_count()} cores, batches of {BATCH}, server pid {server.pid}",
          flush=True)
    def clear():
        """Each way starts on empty collections: the stand-in scans them whole."""
        wait_idle(server.pid)
        db["scrivo3.posts"].delete_many({})
        db["scrivo3.logs"].delete_many({})

    def by_import(round_number):
        cpu = cpu_seconds(server.pid)
        start = time.monotonic()
        done = subprocess.run([os.path.abspath(args.tool), "--server", URL, "--user", user, "--tz", "UTC",
                               "--channel", f"#bench-import-{round_number}", path], capture_output=True, text=True,
                              env=dict(os.environ, TALDEX_PASSWORD=password), check=False)
        seconds = time.monotonic() - start
        if done.returncode != 0:
            sys.exit(f"import_bench: taldex-import failed: {done.stderr}")
        used = int(re.search(r"(\d+) requests\)", done.stdout)[1]) + 1  # and the logout
        return seconds, used, cpu_seconds(server.pid) - cpu

    def by_calls(batch, name, round_number):
        direct = Direct(user, password)
        short_id = direct.add_log(f"#bench-{name}-{round_number}", "2018-03-04T20:00:00Z")
        cpu = cpu_seconds(server.pid)
        before = direct.requests
        seconds = run_direct(direct, short_id, posts, batch)
        return seconds, direct.requests - before, cpu_seconds(server.pid) - cpu

    ways = [("import", by_import), ("direct", lambda n: by_calls(1, "direct", n)),
            ("batched", lambda n: by_calls(BATCH, "batched", n))]
    try:
        figures = {name: [] for name, _ in ways}
        for round_number in range(1, args.rounds + 1):
            # Each way takes each place in turn, so none always runs on a warm server.
            shift = (round_number - 1) % len(ways)
            for name, way in ways[shift:] + ways[:shift]:
                clear()
                seconds, used, cpu = way(round_number)
                stored = db["scrivo3.posts"].count_documents({})
                if stored != args.lines:
                    sys.exit(f"import_bench: {name} stored {stored} posts of {args.lines}")
                figures[name].append((seconds, used, cpu))
                print(f"round={round_number} way={name} seconds={seconds:.2f} requests={used} "
                      f"posts_per_s={args.lines / seconds:.0f} server_cpu_s={cpu:.2f}", flush=True)
        direct_median = statistics.median(seconds for seconds, _, _ in figures["direct"])
        for name, rows in figures.items():
            median = statistics.median(seconds for seconds, _, _ in rows)
            print(f"median way={name} seconds={median:.2f} requests={rows[0][1]} "
                  f"server_cpu_s={statistics.median(cpu for _, _, cpu in rows):.2f} "
                  f"ratio_to_direct={median / direct_median:.2f}", flush=True)
    finally:
        server.kill()
        server.wait()
        lock.close()
        mongo.drop_database(config["database"]["db"])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
