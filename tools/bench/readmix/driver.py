"""The read benchmark's driver: our server and the comparison peers, side by side.

Generates a synthetic archive (readmix_generate) into a database of its own,
starts a counting proxy in front of the database (readmix_proxy), our server
(readmix_server) and the two peers on it: "peer", graphql-js (peer/server.js),
and "rust", async-graphql on tokio (peer-rust, built by tools/bench/install.sh),
and the minimal Beast server (readmix_beast) beside them. Then:

1. reads our schema by introspection and skips, with a note, every query whose
   root field it lacks;
2. sends every remaining query to every side and stops when an answer differs
   from ours;
3. runs each query alone with readmix_load at each client count, several
   rounds, the sides one after the other in alternating order, each run after
   a warm-up; then the weighted mix of all of them the same way, and the mix
   without the log read with its 100 posts (mix-noposts). The load
   generator lets every client finish its last request before it stops, so the
   server's CPU time and the commands measured around a run belong to exactly
   the requests it counted;
4. prints per query, client count and side: requests per second, p50 and p99
   latency, errors (failed connections, statuses other than 200, answers with
   "errors"), the server's CPU time per request (all its threads and waited-for
   children, from /proc), the database's CPU time per request (the stand-in's
   process), database commands per request (counted at the proxy, the
   drivers' own handshakes and monitoring left out) and the server's context
   switches per request (its threads giving up the core or made to: thread
   hand-offs show here); then the ratios of ours to each peer and the goals.

Run through run.sh, which builds the programs and installs the peer.
"""

import argparse
import json
import os
import random
import select
import shutil
import signal
import socket
import statistics
import string
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from dataclasses import dataclass, field

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", ".."))
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

# Commands a driver sends for itself, not for a request.
HANDSHAKE_COMMANDS = {"isMaster", "ismaster", "hello", "saslStart", "saslContinue", "endSessions"}

CHANNEL = "name logged hub eventName locationName"
CHARACTER = "id nick nicks author name shortName description"
LOG_HEADER = "id shortId date channelName title event description open"
POST = "id logId time kind nick text position"
STORY = "id name author open listed category createdDate fictionalDate updatedDate"
CHAPTER = "id title author source createdDate fictionalDate editedDate"
FILE = "id kind time public name mimeType size author url"


@dataclass
class Query:
    name: str
    root: str  # the Query field it needs
    text: str
    weight: int = 0  # its share of the mix; 0: measured alone only
    clients: list = None  # None: every client count


def mix_queries(keys):
    """The read mix, with the keys the generator picked."""
    return [
        Query("logs", "logs", f"{{ logs {{ {LOG_HEADER} channel {{ {CHANNEL} }} characters {{ {CHARACTER} }} }} }}", 15),
        Query("log(id)", "log", f'{{ log(id: "{keys["logId"]}") {{ {LOG_HEADER} posts {{ {POST} }} }} }}', 15),
        Query("log(short)", "log",
              f'{{ log(id: "{keys["logShortId"]}") {{ {LOG_HEADER} channel {{ {CHANNEL} }} characters {{ {CHARACTER} }} }} }}',
              15),
        Query("channels", "channels", f"{{ channels {{ {CHANNEL} }} }}", 10),
        Query("characters", "characters", f"{{ characters(filter: {{logged: true}}) {{ {CHARACTER} }} }}", 5),
        Query("character", "character", f'{{ character(nick: "{keys["characterNick"]}") {{ {CHARACTER} }} }}', 10),
        Query("stories", "stories", f"{{ stories {{ {STORY} tags {{ kind name }} }} }}", 10),
        Query("story(id)", "story",
              f'{{ story(id: "{keys["storyId"]}") {{ {STORY} tags {{ kind name }} chapters {{ {CHAPTER} }} }} }}', 10),
        Query("files", "files", f"{{ files(filter: {{public: true}}) {{ {FILE} }} }}", 5),
        Query("__typename", "__typename", "{ __typename }", 5),
    ]


def extra_queries(keys, big_log_clients):
    """Measured beside the mix for the goals: a single-document read, and a log of many posts."""
    extras = [Query("channel", "channel", f'{{ channel(name: "{keys["channelName"]}") {{ {CHANNEL} }} }}')]
    if "bigLogId" in keys:
        extras.append(Query("log(big)", "log", f'{{ log(id: "{keys["bigLogId"]}") {{ posts {{ {POST} }} }} }}',
                            clients=big_log_clients))
    return extras


# ---------------------------------------------------------------- processes


class Process:
    """A program that prints one "PORT <port> ..." line once it serves and stops when its input closes."""

    def __init__(self, name, argv, cwd, log_dir, env=None):
        self.name = name
        self.log_path = os.path.join(log_dir, f"{name}.log")
        self.log = open(self.log_path, "w")
        self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.log)
        self.fields = {}

    @property
    def pid(self):
        return self.proc.pid

    def wait_ready(self, timeout):
        deadline = time.monotonic() + timeout
        line = b""
        while not line.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or self.proc.poll() is not None:
                raise SystemExit(f"readmix: {self.name} did not start; see {self.log_path}:\n{self.tail()}")
            ready, _, _ = select.select([self.proc.stdout], [], [], min(left, 1.0))
            if ready:
                chunk = os.read(self.proc.stdout.fileno(), 256)
                if not chunk:
                    continue
                line += chunk
        words = line.decode().split()
        self.fields = dict(zip(words[::2], words[1::2]))
        return self

    def port(self, key="PORT"):
        return int(self.fields[key])

    def tail(self):
        self.log.flush()
        with open(self.log_path) as log:
            return "".join(log.readlines()[-20:])

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
                self.proc.wait(timeout=15)
            except (subprocess.TimeoutExpired, BrokenPipeError):
                self.proc.terminate()
                try:
                    self.proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self.proc.kill()
        self.log.close()


@dataclass
class Usage:
    """What /proc tells of a process at one moment."""
    threads: dict  # thread id -> (run time in ns, context switches)
    ticks: int  # user and system time of the whole process, dead threads included
    children_ticks: int  # of its waited-for children


def usage(pid):
    threads = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as stat:
                run_ns = int(stat.read().split()[0])
            with open(f"/proc/{pid}/task/{task}/status") as status:
                switches = sum(int(line.split()[1]) for line in status if "ctxt_switches" in line)
            threads[task] = (run_ns, switches)
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that just ended
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return Usage(threads, int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14]))


def used(before, after):
    """CPU seconds and context switches between two looks at a process: per
    thread, on the nanosecond clock, so that a thread that ends in between
    (pools let idle threads go) takes nothing away; threads that start in
    between count whole. The waited-for children's time comes in ticks."""
    cpu_ns = switches = 0
    for tid, (run_ns, switched) in after.threads.items():
        run_before, switched_before = before.threads.get(tid, (0, 0))
        cpu_ns += run_ns - run_before
        switches += switched - switched_before
    cpu = cpu_ns / 1e9 + (after.children_ticks - before.children_ticks) / CLOCK_TICKS
    # A thread that worked and ended within the interval is seen only in the
    # process's total, which counts in ticks.
    lost = (after.ticks - before.ticks) / CLOCK_TICKS - cpu
    if lost > 0.05:
        print(f"readmix: {lost * 1000:.0f} ms of CPU went to threads that ended meanwhile; counted", file=sys.stderr)
        cpu += lost
    return cpu, switches


def proxy_commands(stats_port):
    with socket.create_connection(("127.0.0.1", stats_port)) as conn:
        data = b""
        while chunk := conn.recv(65536):
            data += chunk
    counts = json.loads(data)
    return sum(n for name, n in counts.items() if name not in HANDSHAKE_COMMANDS), counts


# ---------------------------------------------------------------- requests


def post_json(port, body, timeout=120):
    request = urllib.request.Request(f"http://127.0.0.1:{port}/graphql", data=json.dumps(body).encode(),
                                     headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(request, timeout=timeout) as answer:
            return json.loads(answer.read())
    except urllib.error.HTTPError as error:
        return {"httpStatus": error.code, "body": error.read().decode(errors="replace")}


def query_fields(port):
    answer = post_json(port, {"query": "{ __schema { queryType { fields { name } } } }"})
    return {f["name"] for f in answer["data"]["__schema"]["queryType"]["fields"]} | {"__typename"}


def first_difference(a, b, path="$"):
    if type(a) is not type(b):
        return f"{path}: {json.dumps(a)[:200]} against {json.dumps(b)[:200]}"
    if isinstance(a, dict):
        for key in list(a) + [k for k in b if k not in a]:
            if key not in a or key not in b:
                return f"{path}.{key}: present on one side only"
            found = first_difference(a[key], b[key], f"{path}.{key}")
            if found:
                return found
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return f"{path}: {len(a)} items against {len(b)}"
        for i, (x, y) in enumerate(zip(a, b)):
            found = first_difference(x, y, f"{path}[{i}]")
            if found:
                return found
        return None
    return None if a == b else f"{path}: {json.dumps(a)[:200]} against {json.dumps(b)[:200]}"


def check_answer(side, query, answer):
    if "data" not in answer or answer.get("errors") or answer.get("httpStatus"):
        raise SystemExit(f"readmix: {side} answered {query.name} with {json.dumps(answer)[:600]}")


# ---------------------------------------------------------------- load


def requests_file(queries):
    """What readmix_load sends: each query with its weight (1 for a query alone)."""
    return json.dumps({"requests": [{"weight": max(q.weight, 1) if len(queries) > 1 else 1,
                                     "body": json.dumps({"query": q.text})} for q in queries]})


def run_load(binaries, port, requests, clients, seconds, threads):
    argv = [os.path.join(binaries, "readmix_load"), "--port", str(port), "--requests", requests,
            "--clients", str(clients), "--seconds", str(seconds), "--threads", str(threads)]
    result = json.loads(subprocess.run(argv, capture_output=True, text=True, check=True).stdout)
    return result["requests"], result["seconds"], result["p50_ms"], result["p99_ms"], result["errors"]


# ---------------------------------------------------------------- measuring


@dataclass
class Side:
    name: str
    port: int
    pid: int


@dataclass
class Cell:
    """One query at one client count on one side, over every round."""
    rates: list = field(default_factory=list)
    p50: list = field(default_factory=list)
    p99: list = field(default_factory=list)
    requests: int = 0
    errors: int = 0
    cpu: float = 0.0
    db_cpu: float = 0.0
    commands: int = 0
    switches: int = 0

    def per_request(self, value):
        return value / self.requests if self.requests else float("nan")

    def row(self):
        return {
            "req_s": statistics.median(self.rates),
            "p50_ms": statistics.median(self.p50),
            "p99_ms": statistics.median(self.p99),
            "errors": self.errors,
            "cpu_us": self.per_request(self.cpu) * 1e6,
            "db_cpu_us": self.per_request(self.db_cpu) * 1e6,
            "db_cmd": self.per_request(self.commands),
            "switches": self.per_request(self.switches),
            "requests": self.requests,
        }


class Bench:
    def __init__(self, args, binaries, proxy_stats, db_pid, work):
        self.args = args
        self.binaries = binaries
        self.proxy_stats = proxy_stats
        self.db_pid = db_pid
        self.work = work
        self.results = {}  # (query, clients, side) -> Cell

    def load(self, side, requests, clients, seconds):
        return run_load(self.binaries, side.port, requests, clients, seconds, self.args.load_threads)

    def measure_once(self, side, requests, clients, cell):
        if self.args.warmup > 0:
            self.load(side, requests, clients, self.args.warmup)
        before, db_before, (cmd0, _) = usage(side.pid), self.db_usage(), proxy_commands(self.proxy_stats)
        answered, duration, p50, p99, errors = self.load(side, requests, clients, self.args.seconds)
        after, db_after, (cmd1, _) = usage(side.pid), self.db_usage(), proxy_commands(self.proxy_stats)
        cpu, switches = used(before, after)
        cell.rates.append(answered / duration)
        cell.p50.append(p50)
        cell.p99.append(p99)
        cell.requests += answered
        cell.errors += errors
        cell.cpu += cpu
        cell.db_cpu += used(db_before, db_after)[0] if self.db_pid else 0.0
        cell.commands += cmd1 - cmd0
        cell.switches += switches

    def db_usage(self):
        return usage(self.db_pid) if self.db_pid else None

    def measure(self, name, queries, sides, client_counts):
        requests = os.path.join(self.work, "".join(c if c.isalnum() else "_" for c in name) + ".json")
        with open(requests, "w") as out:
            out.write(requests_file(queries))
        for clients in client_counts:
            cells = {side.name: Cell() for side in sides}
            for round_ in range(self.args.rounds):
                order = sides if round_ % 2 == 0 else list(reversed(sides))
                for side in order:
                    self.measure_once(side, requests, clients, cells[side.name])
            for side in sides:
                self.results[(name, clients, side.name)] = cells[side.name].row()
            print_cells(name, clients, [s.name for s in sides], self.results)

    def profile(self, name, queries, side, clients, folder):
        """perf's sampling profile of one side under a query's load, apart from the measured runs."""
        requests = os.path.join(self.work, "profile.json")
        with open(requests, "w") as out:
            out.write(requests_file(queries))
        stem = os.path.join(folder, f"{side.name}-" + "".join(c if c.isalnum() else "_" for c in name) + f"-{clients}")
        seconds = self.args.perf_seconds
        record = subprocess.Popen(["perf", "record", "-q", "-e", "cpu-clock", "-F", "999", "-g", "-p", str(side.pid),
                                   "-o", stem + ".data", "--", "sleep", str(seconds)],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.load(side, requests, clients, seconds + 1)
        record.wait()
        report = lambda *extra: subprocess.run(["perf", "report", "-i", stem + ".data", "--stdio", *extra],
                                               capture_output=True, text=True).stdout
        by_dso = report("--no-children", "--sort", "dso", "-g", "none", "--percent-limit", "1")
        flat = report("--no-children", "--sort", "dso,sym", "-g", "none", "--percent-limit", "0.7")
        with open(stem + ".txt", "w") as out:
            out.write(by_dso + "\n" + flat + "\n" + report("--children", "--percent-limit", "3"))
        print(f"\nperf: {side.name} under {name} at {clients} clients, {seconds} s ({stem}.txt):")
        for line in (by_dso + flat).splitlines():
            if line and not line.startswith("#"):
                print("  " + line.rstrip())
        print()


# ---------------------------------------------------------------- reporting

HEADER = (f"{'query':<12} {'clients':>7} {'side':<10} {'req/s':>9} {'p50_ms':>8} {'p99_ms':>8} {'errors':>6} "
          f"{'cpu_us/req':>10} {'db_cpu_us/req':>13} {'db_cmd/req':>10} {'switches/req':>12}")


def print_cells(name, clients, sides, results):
    for side in sides:
        r = results[(name, clients, side)]
        print(f"{name:<12} {clients:>7} {side:<10} {r['req_s']:>9.0f} {r['p50_ms']:>8.2f} {r['p99_ms']:>8.2f} "
              f"{r['errors']:>6} {r['cpu_us']:>10.1f} {r['db_cpu_us']:>13.1f} {r['db_cmd']:>10.2f} "
              f"{r['switches']:>12.2f}")
    if "ours" in sides:
        ours = results[(name, clients, "ours")]
        for other in (s for s in sides if s != "ours"):
            them = results[(name, clients, other)]
            label = f"ours/{other}"
            print(f"{name:<12} {clients:>7} {label:<10} {ratio(ours['req_s'], them['req_s']):>9.2f} "
                  f"{ratio(ours['p50_ms'], them['p50_ms']):>8.2f} {ratio(ours['p99_ms'], them['p99_ms']):>8.2f} "
                  f"{'':>6} {ratio(ours['cpu_us'], them['cpu_us']):>10.2f} "
                  f"{ratio(ours['db_cpu_us'], them['db_cpu_us']):>13.2f} {ratio(ours['db_cmd'], them['db_cmd']):>10.2f} "
                  f"{ratio(ours['switches'], them['switches']):>12.2f}")
    sys.stdout.flush()


def ratio(a, b):
    return a / b if b else float("nan")


def verdict(met, text):
    return f"  [{'met' if met else 'MISSED'}] {text}"


MIXES = ("mix", "mix-noposts")


def print_goals(results, measured, clients, baseline):
    print("\ngoals (ours beside the graphql-js peer, the Rust peer, the Beast server and the driver's floor):")
    for query in (q for q in measured if q not in MIXES):  # a mix's composition varies a little between sides
        cpu = [ratio(results[(query, c, "ours")]["cpu_us"], results[(query, c, "peer")]["cpu_us"])
               for c in clients if (query, c, "ours") in results]
        cmd = [ratio(results[(query, c, "ours")]["db_cmd"], results[(query, c, "peer")]["db_cmd"])
               for c in clients if (query, c, "ours") in results]
        above = [results[(query, c, "ours")]["db_cmd"] - results[(query, c, "peer")]["db_cmd"]
                 for c in clients if (query, c, "ours") in results]
        if cpu:
            print(verdict(max(cpu) <= 0.2, f"{query}: server CPU per request at most 1/5 of the peer's: worst ratio "
                          f"{max(cpu):.2f}"))
            worst = "none on either side" if all(r != r for r in cmd) else f"worst ratio {max(cmd):.2f}"
            print(verdict(max(above) <= 1e-9, f"{query}: database commands per request at most the peer's: {worst}"))
    print_rust_goals(results, measured, clients)
    top = max(clients)
    if ("__typename", top, "beast") in results:
        ours, beast = results[("__typename", top, "ours")], results[("__typename", top, "beast")]
        print(verdict(ours["req_s"] / beast["req_s"] >= 0.7, f"__typename at {top} clients: "
                      f"{ours['req_s'] / beast['req_s']:.2f} of the Beast server's requests per second (goal >= 0.7)"))
        print(verdict(ours["cpu_us"] / beast["cpu_us"] <= 2, f"__typename at {top} clients: "
                      f"{ours['cpu_us'] / beast['cpu_us']:.2f}x its CPU per request (goal <= 2)"))
        print(f"  [info] __typename at {top} clients: {ours['switches']:.2f} context switches per request, "
              f"the Beast server {beast['switches']:.2f} (a request of inline fields should change no thread)")
    for c in clients:
        if ("channel", c, "ours") in results and ("__typename", c, "ours") in results:
            above = results[("channel", c, "ours")]["cpu_us"] - results[("__typename", c, "ours")]["cpu_us"]
            print(verdict(above <= 150, f"channel(name) at {c} clients: {above:.0f} us of CPU above __typename "
                          f"(goal <= 150)"))
    if baseline:
        for c in sorted({c for (query, c, side) in results if query == "log(big)" and side == "ours"}):
            if ("log(big)", c, "ours") in results:
                whole = results[("log(big)", c, "ours")]["cpu_us"]
                print(verdict(whole <= 2 * baseline["cpu_us_per_round"],
                              f"log(id) with {baseline['posts']} posts at {c} clients: {whole:.0f} us against "
                              f"{baseline['cpu_us_per_round']:.0f} us read with the driver and written as JSON, "
                              f"{whole / baseline['cpu_us_per_round']:.2f}x (goal <= 2)"))


def print_rust_goals(results, measured, clients):
    """Ours against the Rust peer: below its CPU per request on every query, at most half of it on the
    mix without the 100-post reads, its median latency at one client at most, its commands at most."""
    def cells(query):
        return [(c, results[(query, c, "ours")], results[(query, c, "rust")])
                for c in clients if (query, c, "ours") in results and (query, c, "rust") in results]

    for query in (q for q in measured if q not in MIXES):
        measured_cells = cells(query)
        if not measured_cells:
            continue
        cpu = max(ratio(ours["cpu_us"], rust["cpu_us"]) for _, ours, rust in measured_cells)
        print(verdict(cpu < 1, f"{query}: server CPU per request below the Rust peer's: worst ratio {cpu:.2f}"))
        single = [(ours, rust) for c, ours, rust in measured_cells if c == 1]
        if single:
            ours, rust = single[0]
            print(verdict(ours["p50_ms"] <= rust["p50_ms"], f"{query}: median latency at 1 client at most the "
                          f"Rust peer's: {ours['p50_ms']:.3f} ms against {rust['p50_ms']:.3f} ms"))
        above = max(ours["db_cmd"] - rust["db_cmd"] for _, ours, rust in measured_cells)
        print(verdict(above <= 1e-9, f"{query}: database commands per request at most the Rust peer's: "
                      f"at most {above:+.2f} per request"))
    for mix, goal in (("mix", None), ("mix-noposts", 0.5)):
        measured_cells = cells(mix) if mix in measured else []
        if measured_cells:
            cpu = max(ratio(ours["cpu_us"], rust["cpu_us"]) for _, ours, rust in measured_cells)
            if goal is None:
                print(f"  [info] {mix}: server CPU per request of the Rust peer's: worst ratio {cpu:.2f}")
            else:
                print(verdict(cpu <= goal, f"{mix}: server CPU per request at most {goal:g} of the Rust peer's: "
                              f"worst ratio {cpu:.2f}"))


# ---------------------------------------------------------------- the run


def stack_config():
    stack = os.environ.get("TALDEX_STACK_DIR", "/tmp/taldex-stack")
    with open(os.path.join(stack, "config.json")) as config:
        return stack, json.load(config)


def drop_database(host, port, name):
    try:
        import pymongo
    except ImportError:
        print(f"readmix: pymongo missing; drop the database {name} by hand", file=sys.stderr)
        return
    client = pymongo.MongoClient(host, port, directConnection=True)
    client.drop_database(name)
    client.close()


def parse_args():
    parser = argparse.ArgumentParser(description="Our server, the graphql-js peer and the Rust peer on the read mix.")
    parser.add_argument("--build", required=True, help="the build folder holding tools/bench/readmix")
    parser.add_argument("--seconds", type=int, default=5, help="seconds of each measured run (5)")
    parser.add_argument("--warmup", type=int, default=1, help="seconds of the unmeasured run before each measured one (1; 0: none)")
    parser.add_argument("--rounds", type=int, default=3, help="measured runs per side, order alternating (3)")
    parser.add_argument("--clients", default="1,8,32", help="client counts (1,8,32)")
    parser.add_argument("--big-log-clients", default="1", help="client counts of the large log, log(big) (1)")
    parser.add_argument("--scale", default="1", help="archive scale (1)")
    parser.add_argument("--big-log", default="5000", help="posts of the large log (5000; 0: none)")
    parser.add_argument("--queries", default="", help="only these queries, comma-separated: logs, log(id), "
                        "log(short), channels, characters, character, stories, story(id), files, __typename, "
                        "channel, log(big)")
    parser.add_argument("--no-mix", action="store_true", help="leave out the weighted mixes")
    parser.add_argument("--rust-peer", default=os.path.join(ROOT, ".cache", "bench", "peer-rust", "release",
                                                             "readmix-peer"),
                        help="the Rust peer's program (.cache/bench/peer-rust/release/readmix-peer)")
    parser.add_argument("--load-threads", type=int, default=4, help="threads of the load generator at most (4)")
    parser.add_argument("--start-timeout", type=float, default=3600, help="seconds our server may take to start")
    parser.add_argument("--ours", choices=["server", "peer", "rust"], default="server",
                        help="peer, rust: a second graphql-js or Rust peer stands in for our server (tries the "
                        "driver on every query, or the peers against each other)")
    parser.add_argument("--json", help="also write the figures to this file")
    parser.add_argument("--perf", metavar="DIR", help="also profile our server with perf, apart from the measured "
                        "runs, and keep the profiles in DIR")
    parser.add_argument("--perf-queries", default="__typename,channels", help="the queries to profile "
                        "(__typename,channels), at the largest client count")
    parser.add_argument("--perf-seconds", type=int, default=6, help="length of each profile (6)")
    return parser.parse_args()


def main():
    args = parse_args()
    # libmongoc keeps its counters in /dev/shm/mongoc-<pid> unless told not to;
    # our server ends with _Exit, which would leave its file behind for a later
    # process of the same pid to trip over.
    os.environ["MONGOC_DISABLE_SHM"] = "1"
    # A run stopped from outside still stops its programs and drops its database.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    clients = [int(c) for c in args.clients.split(",")]
    big_log_clients = [int(c) for c in args.big_log_clients.split(",")]
    binaries = os.path.join(os.path.abspath(args.build), "tools", "bench", "readmix")
    stack_dir, config = stack_config()
    mongo_host, mongo_port = config["database"]["host"], int(config["database"]["port"])
    db_pid_file = os.path.join(stack_dir, "mongo", "mongo.pid")
    db_pid = int(open(db_pid_file).read()) if os.path.exists(db_pid_file) else None
    database = "readmix_" + "".join(random.choice(string.ascii_lowercase + string.digits) for _ in range(10))
    work = tempfile.mkdtemp(prefix="taldex-readmix.")
    processes = []
    generated = False
    try:
        proxy = Process("proxy", [os.path.join(binaries, "readmix_proxy"), "--to", f"{mongo_host}:{mongo_port}"],
                        work, work).wait_ready(30)
        processes.append(proxy)
        uri = f"mongodb://127.0.0.1:{proxy.port()}/?directConnection=true"

        print(f"readmix: {os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}; generating scale {args.scale} "
              f"into {database}")
        generated = True
        manifest = json.loads(subprocess.run(
            [os.path.join(binaries, "readmix_generate"), "--host", mongo_host, "--port", str(mongo_port),
             "--db", database, "--scale", args.scale, "--big-log", args.big_log],
            capture_output=True, text=True, check=True).stdout)
        print(f"readmix: archive {json.dumps(manifest['counts'])}")

        peer_env = dict(os.environ, NODE_ENV="production", PEER_MONGO_URI=uri, PEER_DB=database)
        peer_argv = ["node", os.path.join(HERE, "peer", "server.js")]
        peer = Process("peer", peer_argv, work, work, env=peer_env)
        processes.append(peer)
        rust = Process("rust", [args.rust_peer], work, work, env=peer_env)
        processes.append(rust)
        if args.ours == "server":
            config["database"].update(host="127.0.0.1", port=proxy.port(), db=database)
            with open(os.path.join(work, "config.json"), "w") as out:
                json.dump(config, out)
            ours = Process("ours", [os.path.join(binaries, "readmix_server")], work, work)
        else:
            ours = Process("ours", peer_argv if args.ours == "peer" else [args.rust_peer], work, work, env=peer_env)
        processes.append(ours)
        beast = Process("beast", [os.path.join(binaries, "readmix_beast")], work, work)
        processes.append(beast)
        peer.wait_ready(60)
        rust.wait_ready(60)
        beast.wait_ready(30)
        started = time.monotonic()
        print("readmix: waiting for our server (its start-up derives the characters of every log)")
        ours.wait_ready(args.start_timeout)
        print(f"readmix: our server is up after {time.monotonic() - started:.0f} s; load {os.getloadavg()[0]:.1f}")

        sides = {"ours": Side("ours", ours.port(), ours.pid), "peer": Side("peer", peer.port(), peer.pid),
                 "rust": Side("rust", rust.port(), rust.pid), "beast": Side("beast", beast.port(), beast.pid)}
        compared = [("the peer", sides["peer"]), ("the Rust peer", sides["rust"])]
        keys = manifest["keys"]
        offered = query_fields(sides["ours"].port)
        wanted = set(filter(None, args.queries.split(",")))
        queries = []
        for query in mix_queries(keys) + extra_queries(keys, big_log_clients):
            if wanted and query.name not in wanted:
                continue
            if query.root not in offered:
                print(f"readmix: skipping {query.name}: our schema has no Query.{query.root} yet")
                continue
            queries.append(query)

        print("readmix: comparing the answers of every side")
        answers = {}
        for query in queries:
            ours_answer = post_json(sides["ours"].port, {"query": query.text})
            check_answer("our server", query, ours_answer)
            for label, side in compared:
                their_answer = post_json(side.port, {"query": query.text})
                check_answer(label, query, their_answer)
                difference = first_difference(ours_answer, their_answer)
                if difference:
                    raise SystemExit(f"readmix: the answers of our server and {label} to {query.name} differ at "
                                     f"{difference}")
            answers[query.name] = ours_answer
            print(f"  {query.name}: same answer ({len(json.dumps(ours_answer))} bytes)")

        baseline = None
        if any(q.name == "log(big)" for q in queries):
            answer_file = os.path.join(work, "floor.json")
            floor = subprocess.run(
                [os.path.join(binaries, "readmix_posts"), "--uri", uri, "--db", database, "--log", keys["bigLogId"],
                 "--short", keys["bigLogShortId"], "--rounds", "20", "--answer", answer_file],
                capture_output=True, text=True, check=True)
            baseline = json.loads(floor.stdout)
            with open(answer_file) as written:
                difference = first_difference(json.load(written), answers["log(big)"])
            if difference:
                raise SystemExit(f"readmix: the driver's floor writes another answer than ours: {difference}")
            print(f"readmix: {baseline['posts']} posts read with the driver and written as JSON: "
                  f"{baseline['cpu_us_per_round']:.0f} us of CPU, {baseline['wall_us_per_round'] / 1000:.1f} ms")

        print(f"\nreadmix: {args.rounds} rounds of {args.seconds:g} s per side (after {args.warmup:g} s of warm-up), "
              f"the load generator on at most {args.load_threads} threads\n")
        print(HEADER)
        bench = Bench(args, binaries, proxy.port("STATS"), db_pid, work)
        for query in queries:
            chosen = [sides["ours"], sides["peer"], sides["rust"]] + (
                [sides["beast"]] if query.name == "__typename" else [])
            bench.measure(query.name, [query], chosen, query.clients or clients)
            if args.perf and query.name in args.perf_queries.split(","):
                os.makedirs(args.perf, exist_ok=True)
                bench.profile(query.name, [query], sides["ours"], max(query.clients or clients), args.perf)
        mixes = []
        in_mix = [q for q in queries if q.weight > 0]
        if not args.no_mix:
            # The log read with its 100 posts is most of the mix's cost on every side.
            mixes = [(name, chosen) for name, chosen in
                     (("mix", in_mix), ("mix-noposts", [q for q in in_mix if q.name != "log(id)"])) if chosen]
        for name, in_this_mix in mixes:
            print(f"readmix: {name} holds {'+'.join(q.name for q in in_this_mix)}")
            bench.measure(name, in_this_mix, [sides["ours"], sides["peer"], sides["rust"]], clients)

        measured = [q.name for q in queries] + [name for name, _ in mixes]
        print_goals(bench.results, measured, clients, baseline)
        _, by_name = proxy_commands(proxy.port("STATS"))
        print(f"\nreadmix: commands through the proxy in all: {json.dumps(by_name)}")
        if args.json:
            with open(args.json, "w") as out:
                json.dump({"manifest": manifest, "baseline": baseline,
                           "results": [{"query": q, "clients": c, "side": s, **r}
                                       for (q, c, s), r in bench.results.items()]}, out, indent=1)
    finally:
        for process in reversed(processes):
            process.stop()
        if generated:
            drop_database(mongo_host, mongo_port, database)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
