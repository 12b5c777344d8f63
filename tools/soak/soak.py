"""Soak of the running server: many logged-in clients adding, editing, moving
and removing posts in a few logs while others read, for a while; then the
database is checked against what the clients were told.

    .cache/venv/bin/python tools/soak/soak.py --seconds 300      # by hand
    .cache/venv/bin/python tools/soak/soak.py --seconds 15       # the short round of the test command

It starts the server binary (TALDEX_SERVER_BIN, default build/release/...) in
a temporary folder against the local stack (source $TALDEX_STACK_DIR/env.sh
first) with a database of its own, holding the flock on /tmp/taldex-17000.lock
while the server runs, and logs in the stack's wiki account once per writer.

Checked at the end, once the server is quiet:
  - no answer had a 5xx status, and none failed at the transport;
  - every acknowledged addition that was not acknowledged removed is stored,
    and nothing else is;
  - the positions of each log's posts are distinct, from 1 up to its position
    counter, and exactly 1..N in a log without removals (a removal closes its
    gap, but the counter is never lowered, so later additions leave gaps);
  - one change record per acknowledged mutation, their IDs unique and
    without gaps;
  - each log's characterIds are the characters whose nicks its posts use;
  - the server's resident memory over the last half of the run grew by less
    than MEMORY_GROWTH_BOUND (on runs of MEMORY_CHECK_SECONDS or more; a short
    run is still warming up).
Figures (requests, answers per second, latencies, memory) are printed; the
exit status is 0 when every check holds, 1 otherwise.
"""

import argparse
import collections
import fcntl
import json
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

import pymongo
import requests

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PORT = 17000
URL = f"http://127.0.0.1:{PORT}/graphql"
JSON_BODY = {"Content-Type": "application/json"}  # else 415
LOCK_PATH = "/tmp/taldex-17000.lock"
REQUEST_GUARD_SECONDS = 60  # a request taking longer is a failure, not a figure
QUIET_GUARD_SECONDS = 120
# Posts a log grows to before additions and removals balance.
STEADY_POSTS = 150
# Growth of the resident memory over the last half of the run that still counts
# as flat, checked on runs long enough to be past warming up.
MEMORY_GROWTH_BOUND = 0.10
MEMORY_CHECK_SECONDS = 120
PERMISSIONS = ["member", "log.add", "log.edit", "post.add", "post.edit", "post.move", "post.remove",
               "character.add"]
# Nicks of the characters the soak makes, and nicks no character has.
CHARACTER_NICKS = [f"Soak{i}" for i in range(12)]
UNKNOWN_NICKS = ["Stranger", "Passerby"]


class Failures:
    def __init__(self):
        self.lock = threading.Lock()
        self.items = []

    def add(self, text):
        with self.lock:
            if len(self.items) < 50:
                self.items.append(text)


class Client:
    """One logged-in client: its own HTTP session with its own cookie."""

    def __init__(self, cookie, stats, failures):
        self.http = requests.Session()
        if cookie:
            self.http.cookies.set("orvane_session", cookie)
        self.stats = stats
        self.failures = failures

    def call(self, kind, query, variables=None):
        started = time.monotonic()
        try:
            answer = self.http.post(URL, data=json.dumps({"query": query, "variables": variables or {}}),
                                    headers=JSON_BODY, timeout=REQUEST_GUARD_SECONDS)
        except requests.RequestException as exception:
            self.stats.record(kind, "transport", time.monotonic() - started)
            self.failures.add(f"{kind}: {exception!r}")
            return None
        self.stats.record(kind, answer.status_code, time.monotonic() - started)
        if answer.status_code >= 500:
            self.failures.add(f"{kind}: status {answer.status_code}: {answer.text[:200]}")
            return None
        if answer.status_code != 200:
            self.failures.add(f"{kind}: status {answer.status_code}: {answer.text[:200]}")
            return None
        return answer.json()


class Stats:
    def __init__(self):
        self.lock = threading.Lock()
        self.statuses = collections.Counter()
        self.seconds = collections.defaultdict(list)

    def record(self, kind, status, seconds):
        with self.lock:
            self.statuses[(kind, status)] += 1
            self.seconds[kind].append(seconds)


class Ledger:
    """What the clients were told: acknowledged additions, removals and mutations."""

    def __init__(self):
        self.lock = threading.Lock()
        self.added = {}  # post ID -> log short ID
        self.removed = set()
        self.mutations = 0
        self.live = collections.defaultdict(list)  # log -> post IDs believed present
        self.removals_in = collections.Counter()  # log -> acknowledged removals

    def add(self, log, post_id):
        with self.lock:
            self.added[post_id] = log
            self.live[log].append(post_id)
            self.mutations += 1

    def remove(self, log, post_id):
        with self.lock:
            self.removed.add(post_id)
            self.removals_in[log] += 1
            if post_id in self.live[log]:
                self.live[log].remove(post_id)
            self.mutations += 1

    def count(self):
        with self.lock:
            self.mutations += 1

    def size(self, log):
        with self.lock:
            return len(self.live[log])

    def pick(self, log):
        with self.lock:
            posts = self.live[log]
            return random.choice(posts) if posts else None

    def forget(self, log, post_id):
        with self.lock:
            if post_id in self.live[log]:
                self.live[log].remove(post_id)


ADD = ("mutation($i: AddPostInput!) { addPost(input: $i) { id position logId } }")
EDIT = ("mutation($i: EditPostInput!) { editPost(input: $i) { id } }")
MOVE = ("mutation($i: MovePostInput!) { movePost(input: $i) { id position } }")
REMOVE = ("mutation($id: String!) { removePost(id: $id) { id position } }")
READ_LOG = ("query($id: String!) { log(id: $id) { id posts { id position nick } characters { id } } }")
READ_LOGS = "{ logs(filter: {limit: 20}) { id title } }"


def now_text():
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime())


# The share of each operation (add, edit, move, remove) while a log grows
# and once it has about STEADY_POSTS, when additions and removals balance, so
# that the last half of a run does the same work as the first. The first log
# sees no removal (its positions must stay 1..N): it stops growing instead.
WEIGHTS = {("growing", True): (50, 20, 15, 15), ("steady", True): (30, 20, 20, 30),
           ("growing", False): (50, 25, 25, 0), ("steady", False): (0, 50, 50, 0)}


def writer(client, logs, ledger, stopping):
    rng = random.Random()
    while not stopping.is_set():
        log = rng.choice(logs)
        phase = "growing" if ledger.size(log) < STEADY_POSTS else "steady"
        kind = rng.choices(("addPost", "editPost", "movePost", "removePost"),
                           weights=WEIGHTS[(phase, log != logs[0])])[0]
        nick = rng.choice(CHARACTER_NICKS + UNKNOWN_NICKS)
        post = ledger.pick(log)
        if kind == "addPost" or post is None:
            answer = client.call("addPost", ADD, {"i": {"logId": log, "time": now_text(), "kind": "text",
                                                        "nick": nick, "text": f"soak {rng.random()}"}})
            if answer and not answer.get("errors"):
                ledger.add(log, answer["data"]["addPost"]["id"])
            elif answer:
                client.failures.add(f"addPost: {answer['errors']}")
            continue
        if kind == "editPost":
            answer = client.call(kind, EDIT, {"i": {"id": post, "nick": nick, "text": f"edited {rng.random()}"}})
        elif kind == "movePost":
            answer = client.call(kind, MOVE, {"i": {"id": post, "toPosition": rng.randint(1, 5)}})
        else:
            answer = client.call(kind, REMOVE, {"id": post})
        if not answer:
            continue
        if not answer.get("errors"):
            if kind == "removePost":
                ledger.remove(log, post)
            else:
                ledger.count()
            continue
        # Another client removed the post meanwhile, or no post holds the target position: fine.
        words = " ".join(error["message"] for error in answer["errors"])
        if "not found" in words:
            ledger.forget(log, post)
        elif "No post found at the position" not in words:
            client.failures.add(f"{kind}: {answer['errors']}")


def reader(client, logs, stopping):
    rng = random.Random()
    while not stopping.is_set():
        if rng.random() < 0.8:
            answer = client.call("read log", READ_LOG, {"id": rng.choice(logs)})
        else:
            answer = client.call("read logs", READ_LOGS)
        if answer and answer.get("errors"):
            client.failures.add(f"read: {answer['errors']}")


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def sampler(pid, samples, stopping):
    started = time.monotonic()
    while not stopping.is_set():
        samples.append((time.monotonic() - started, resident_kib(pid)))
        stopping.wait(1)


def listening():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1):
            return True
    except OSError:
        return False


def start_server(binary, database):
    stack = os.environ.get("TALDEX_STACK_DIR", os.path.join(ROOT, "build", "stack"))
    with open(os.path.join(stack, "config.json"), encoding="utf-8") as f:
        config = json.load(f)
    config["database"]["db"] = database
    folder = tempfile.mkdtemp(prefix="taldex-soak-")
    with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f)
    log = open(os.path.join(folder, "server.log"), "wb")
    process = subprocess.Popen([binary], cwd=folder, stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
    deadline = time.monotonic() + 60
    while not listening():
        if process.poll() is not None or time.monotonic() > deadline:
            process.kill()
            raise SystemExit(f"soak: the server did not start; its log is in {folder}/server.log")
        time.sleep(0.05)
    return process, folder, config


def login(user, password):
    answer = requests.post(URL, timeout=REQUEST_GUARD_SECONDS, headers=JSON_BODY, data=json.dumps({
        "query": "mutation($u: String!, $p: String!) { login(username: $u, password: $p) { user { id } } }",
        "variables": {"u": user, "p": password}}))
    body = answer.json()
    if body.get("errors"):
        raise SystemExit(f"soak: login failed: {body['errors']}")
    return body["data"]["login"]["user"]["id"], answer.cookies["orvane_session"]


def wait_quiet(db, ledger):
    """Waits until every acknowledged mutation has its change record and the
    derivations have had their turn (the records land in the background)."""
    deadline = time.monotonic() + QUIET_GUARD_SECONDS
    while db["common.history"].count_documents({"model": "Post"}) < ledger.mutations:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    time.sleep(2)  # derivations run after the change records were queued
    return True


def expected_character_ids(db, log_short_id, nick_to_character):
    nicks = {post["nick"] for post in db["scrivo3.posts"].find({"logId": log_short_id})}
    return sorted({nick_to_character[nick] for nick in nicks if nick in nick_to_character})


def check(db, logs, ledger, stats, failures, samples, log_ids, nick_to_character, memory_check):
    problems = list(failures.items)
    five = sum(count for (kind, status), count in stats.statuses.items() if status == "transport" or
               (isinstance(status, int) and status >= 500))
    if five:
        problems.append(f"{five} answers with a 5xx status or a transport failure")

    stored = {post["_id"]: post["logId"] for post in db["scrivo3.posts"].find({}, {"logId": 1})}
    expected = {post: log for post, log in ledger.added.items() if post not in ledger.removed}
    missing = set(expected) - set(stored)
    unexpected = set(stored) - set(expected)
    if missing:
        problems.append(f"{len(missing)} acknowledged additions are not stored, e.g. {sorted(missing)[:3]}")
    if unexpected:
        problems.append(f"{len(unexpected)} stored posts were never acknowledged or were removed, "
                        f"e.g. {sorted(unexpected)[:3]}")

    for log in logs:
        positions = sorted(post["position"] for post in db["scrivo3.posts"].find({"logId": log}))
        counter = db["core.counters"].find_one({"_id": f"next_post_id.{log}"}) or {"value": 0}
        if len(set(positions)) != len(positions):
            problems.append(f"log {log}: two posts share a position")
        if positions and (positions[0] < 1 or positions[-1] > counter["value"]):
            problems.append(f"log {log}: positions {positions[0]}..{positions[-1]} outside 1..{counter['value']}")
        if not ledger.removals_in.get(log) and positions != list(range(1, len(positions) + 1)):
            problems.append(f"log {log}: positions are not 1..{len(positions)} although nothing was removed")

    changes = [change["_id"] for change in db["common.history"].find({}, {"_id": 1})]
    if len(changes) != len(set(changes)):
        problems.append("change record IDs repeat")
    post_changes = db["common.history"].count_documents({"model": "Post"})
    if post_changes != ledger.mutations:
        problems.append(f"{post_changes} post change records for {ledger.mutations} acknowledged mutations")
    if changes and sorted(changes) != list(range(min(changes), min(changes) + len(changes))):
        problems.append("change record IDs have gaps")

    for log in logs:
        stored_ids = sorted(db["scrivo3.logs"].find_one({"_id": log_ids[log]}).get("characterIds", []))
        want = expected_character_ids(db, log, nick_to_character)
        if stored_ids != want:
            problems.append(f"log {log}: characterIds {stored_ids}, its posts name {want}")

    half = [kib for seconds, kib in samples if seconds >= samples[-1][0] / 2] if samples else []
    growth = (half[-1] - half[0]) / half[0] if len(half) >= 2 and half[0] else 0.0
    if memory_check and growth > MEMORY_GROWTH_BOUND:
        problems.append(f"resident memory grew {growth:.1%} over the last half (bound {MEMORY_GROWTH_BOUND:.0%})")
    return problems, growth, half


def report(stats, seconds, samples, growth, half, ledger):
    total = sum(stats.statuses.values())
    print(f"soak: {total} requests in {seconds:.0f} s, {total / seconds:.0f} per second; "
          f"{ledger.mutations} acknowledged post mutations, {len(ledger.added)} additions, {len(ledger.removed)} removals")
    for kind, values in sorted(stats.seconds.items()):
        values = sorted(values)
        p99 = values[min(len(values) - 1, int(len(values) * 0.99))]
        print(f"soak:   {kind:10} {len(values):7} requests, median {statistics.median(values) * 1000:6.1f} ms, "
              f"99th percentile {p99 * 1000:6.1f} ms, slowest {values[-1] * 1000:6.1f} ms")
    by_status = collections.Counter()
    for (_, status), count in stats.statuses.items():
        by_status[str(status)] += count
    print(f"soak:   statuses {dict(by_status)}")
    if samples:
        print(f"soak:   resident memory {samples[0][1] / 1024:.1f} MiB at start, {max(k for _, k in samples) / 1024:.1f} "
              f"MiB at most, {samples[-1][1] / 1024:.1f} MiB at the end; last half {half[0] / 1024:.1f} -> "
              f"{half[-1] / 1024:.1f} MiB ({growth:+.1%})")
        step = max(1, len(samples) // 10)
        curve = ", ".join(f"{seconds:.0f}s {kib / 1024:.1f}" for seconds, kib in samples[::step])
        print(f"soak:   resident memory (MiB) over the run: {curve}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=300)
    parser.add_argument("--writers", type=int, default=64)
    parser.add_argument("--readers", type=int, default=16)
    parser.add_argument("--logs", type=int, default=8)
    args = parser.parse_args()

    binary = os.environ.get("TALDEX_SERVER_BIN", os.path.join(ROOT, "build", "release", "src", "cmd",
                                                              "taldex-graphiql", "taldex-graphiql"))
    user, password = os.environ.get("TALDEX_WIKI_USER"), os.environ.get("TALDEX_WIKI_PASSWORD")
    if not user or not password or not os.access(binary, os.X_OK):
        raise SystemExit("soak: needs the stack's env.sh sourced and TALDEX_SERVER_BIN (or build/release)")

    database = f"soak_{os.getpid()}_{int(time.time())}"
    with open(LOCK_PATH, "a+") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if listening():
            raise SystemExit(f"soak: port {PORT} is taken although this run holds {LOCK_PATH}")
        process, folder, config = start_server(binary, database)
        mongo = pymongo.MongoClient(host=config["database"]["host"], port=int(config["database"]["port"]),
                                    directConnection=True)
        db = mongo[database]
        try:
            problems = run(args, db, process, user, password)
        finally:
            process.kill()
            process.wait()
            mongo.drop_database(database)
            mongo.close()
    if problems:
        print(f"soak: FAILED ({len(problems)} problems); the server's log is in {folder}/server.log")
        for problem in problems:
            print(f"soak:   {problem}")
        return 1
    shutil.rmtree(folder, ignore_errors=True)
    print("soak: every check held")
    return 0


def run(args, db, process, user, password):
    stats, failures, ledger = Stats(), Failures(), Ledger()
    cookies = []
    for _ in range(args.writers):
        user_id, cookie = login(user, password)
        cookies.append(cookie)
    db["core.users"].update_one({"_id": user_id}, {"$set": {"permissions": PERMISSIONS}})
    setup = Client(cookies[0], stats, failures)

    nick_to_character = {}
    for index in range(0, len(CHARACTER_NICKS), 2):
        nicks = CHARACTER_NICKS[index:index + 2]
        answer = setup.call("setup", "mutation($i: CharacterAddInput!) { addCharacter(input: $i) { id } }",
                            {"i": {"nick": nicks[0], "name": f"{nicks[0]} Soak", "shortName": nicks[0]}})
        if not answer or answer.get("errors"):
            raise SystemExit(f"soak: addCharacter failed: {answer}")
        character = answer["data"]["addCharacter"]["id"]
        for nick in nicks:
            nick_to_character[nick] = character
        for nick in nicks[1:]:
            setup.call("setup", "mutation($i: CharacterNickInput!) { addCharacterNick(input: $i) { id } }",
                       {"i": {"id": character, "nick": nick}})

    logs, log_ids = [], {}
    for index in range(args.logs):
        answer = setup.call("setup", "mutation($i: LogAddInput!) { addLog(input: $i) { id shortId } }",
                            {"i": {"date": f"2026-01-0{1 + index % 9}T20:00:00Z", "channel": "#soak",
                                   "title": f"Soak {index}"}})
        if not answer or answer.get("errors"):
            raise SystemExit(f"soak: addLog failed: {answer}")
        logs.append(answer["data"]["addLog"]["shortId"])
        log_ids[logs[-1]] = answer["data"]["addLog"]["id"]
    ledger.mutations = 0
    stats.statuses.clear()
    stats.seconds.clear()

    stopping = threading.Event()
    samples = []
    threads = [threading.Thread(target=writer, args=(Client(cookie, stats, failures), logs, ledger, stopping))
               for cookie in cookies]
    threads += [threading.Thread(target=reader, args=(Client(None, stats, failures), logs, stopping))
                for _ in range(args.readers)]
    threads.append(threading.Thread(target=sampler, args=(process.pid, samples, stopping)))
    started = time.monotonic()
    for thread in threads:
        thread.start()
    time.sleep(args.seconds)
    stopping.set()
    for thread in threads:
        thread.join(REQUEST_GUARD_SECONDS + 5)
    seconds = time.monotonic() - started

    quiet = wait_quiet(db, ledger)
    memory_check = args.seconds >= MEMORY_CHECK_SECONDS
    problems, growth, half = check(db, logs, ledger, stats, failures, samples, log_ids, nick_to_character,
                                   memory_check)
    if not memory_check:
        print(f"soak: the memory check needs a run of {MEMORY_CHECK_SECONDS} s or more; its figures are shown only")
    if not quiet:
        problems.append(f"change records still missing after {QUIET_GUARD_SECONDS} s of quiet")
    if process.poll() is not None:
        problems.append(f"the server exited with status {process.returncode}")
    report(stats, seconds, samples, growth, half, ledger)
    return problems


if __name__ == "__main__":
    sys.exit(main())
