"""The server under slow, oversized and numerous clients, and its end under load.

    source $TALDEX_STACK_DIR/env.sh
    .cache/venv/bin/python tools/bench/http/hostile_clients.py \
        [--server build/release/src/cmd/taldex-graphiql/taldex-graphiql] [--requests 200]

Measured in one run, against one server started on port 17000 (under the lock
/tmp/taldex-17000.lock, with a database of its own, dropped at the end):

  typename   "{ __typename }" asked one after another on a kept-alive
             connection, first alone, then beside 100 logged-in uploads that
             each trickle a byte every half second: p50, p99 and largest
             latency of both, and their ratio (beside / alone, at p99).
  bodies     512 connections each sending a body at the plain limit (8 MiB)
             to "/graphql" at once: the server's peak growth in resident
             memory, how many were answered 200 and 503, and the seconds.
  framing    one chunked request whose chunk-size line never ends (64 MiB
             sent): milliseconds to the answer and the server's growth.
  shutdown   16 writers adding channels on kept-alive connections, then
             SIGTERM: seconds from the signal to the exit, writes
             acknowledged, and the server's last log line.
"""

import argparse
import datetime
import fcntl
import json
import os
import secrets
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

import pymongo

PORT = 17000
LOCK_PATH = "/tmp/taldex-17000.lock"
BOUNDARY = "----taldexBenchBoundary"
TYPENAME = json.dumps({"query": "{ __typename }"}).encode()
PLAIN_LIMIT = 8 * 1024 * 1024


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


class Sampler(threading.Thread):
    """Samples a process's resident memory until stopped; keeps the peak."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak = resident_kib(pid)
        self.stopping = threading.Event()

    def run(self):
        while not self.stopping.is_set():
            self.peak = max(self.peak, resident_kib(self.pid))
            time.sleep(0.01)

    def stop(self):
        self.stopping.set()
        self.join()
        return max(self.peak, resident_kib(self.pid))


def listening():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1):
            return True
    except OSError:
        return False


def read_answer(sock, closes=None):
    """(status, body) of the next answer on sock, or (None, b""). closes, a
    list, gets whether the answer closes the connection."""
    raw = b""
    while b"\r\n\r\n" not in raw:
        data = sock.recv(65536)
        if not data:
            return None, b""
        raw += data
    head, _, body = raw.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value)
        if closes is not None and name.strip().lower() == b"connection":
            closes.append(value.strip().lower() == b"close")
    while len(body) < length:
        data = sock.recv(65536)
        if not data:
            break
        body += data
    return int(head.split(b" ")[1]), body[:length]


def graphql_request(body, cookie=None):
    cookie_line = f"Cookie: orvane_session={cookie}\r\n" if cookie else ""
    return (f"POST /graphql HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n{cookie_line}"
            f"Content-Length: {len(body)}\r\n\r\n").encode() + body


def latencies(count):
    sock = socket.create_connection(("127.0.0.1", PORT), timeout=60)
    seconds = []
    for _ in range(count):
        start = time.perf_counter()
        sock.sendall(graphql_request(TYPENAME))
        status, _ = read_answer(sock)
        seconds.append(time.perf_counter() - start)
        if status != 200:
            sys.exit(f"hostile_clients: {{ __typename }} answered {status}")
    sock.close()
    seconds.sort()
    return {"p50": seconds[len(seconds) // 2], "p99": seconds[int(len(seconds) * 0.99) - 1], "max": seconds[-1]}


def bench_typename(count, cookie):
    alone = latencies(count)
    uploads = []
    head = (f"POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary={BOUNDARY}\r\n"
            f"Cookie: orvane_session={cookie}\r\nContent-Length: 1000000\r\n\r\n"
            f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"slow.png\"\r\n"
            f"Content-Type: image/png\r\n\r\n").encode()
    for _ in range(100):
        sock = socket.create_connection(("127.0.0.1", PORT), timeout=60)
        sock.sendall(head)
        uploads.append(sock)
    stop = threading.Event()

    def trickle():
        while not stop.wait(0.5):
            for sock in uploads:
                try:
                    sock.send(b"x")
                except OSError:
                    pass

    trickler = threading.Thread(target=trickle)
    trickler.start()
    time.sleep(2)
    beside = latencies(count)
    stop.set()
    trickler.join()
    for sock in uploads:
        sock.close()
    ms = {key: f"{value * 1000:.2f}" for key, value in alone.items()}
    ms_beside = {key: f"{value * 1000:.2f}" for key, value in beside.items()}
    print(f"typename requests={count} alone_ms p50={ms['p50']} p99={ms['p99']} max={ms['max']} "
          f"beside_100_uploads_ms p50={ms_beside['p50']} p99={ms_beside['p99']} max={ms_beside['max']} "
          f"ratio_p99={beside['p99'] / alone['p99']:.2f}", flush=True)


def bench_bodies(pid):
    body = TYPENAME[:-1] + b" " * (PLAIN_LIMIT - len(TYPENAME)) + b"}"
    request = graphql_request(body)
    statuses = []
    lock = threading.Lock()

    def client():
        status = None
        try:
            sock = socket.create_connection(("127.0.0.1", PORT), timeout=60)
            for start in range(0, len(request), 256 * 1024):
                try:
                    sock.sendall(request[start:start + 256 * 1024])
                except OSError:
                    break
            status, _ = read_answer(sock)
            sock.close()
        except OSError:
            pass
        with lock:
            statuses.append(status)

    before = resident_kib(pid)
    sampler = Sampler(pid)
    sampler.start()
    start = time.monotonic()
    clients = [threading.Thread(target=client) for _ in range(512)]
    for thread in clients:
        thread.start()
    for thread in clients:
        thread.join()
    seconds = time.monotonic() - start
    peak = sampler.stop()
    print(f"bodies connections=512 bytes_each={PLAIN_LIMIT} seconds={seconds:.2f} "
          f"answered_200={statuses.count(200)} answered_503={statuses.count(503)} "
          f"unanswered={statuses.count(None)} server_rss_growth_mib={(peak - before) / 1024:.1f}", flush=True)


def bench_framing(pid):
    data = b"POST /graphql HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1" + b"0" * (64 << 20)
    before = resident_kib(pid)
    sampler = Sampler(pid)
    sampler.start()
    start = time.monotonic()
    sock = socket.create_connection(("127.0.0.1", PORT), timeout=60)
    sock.setblocking(False)
    sent = 0
    status = None
    while sent < len(data):
        try:
            sent += sock.send(data[sent:sent + 256 * 1024])
        except BlockingIOError:
            time.sleep(0.001)
        except OSError:
            break
        try:
            if sock.recv(1, socket.MSG_PEEK):
                break
        except BlockingIOError:
            pass
    sock.setblocking(True)
    status, _ = read_answer(sock)
    answered = time.monotonic() - start
    sock.close()
    peak = sampler.stop()
    print(f"framing endless_chunk_line_sent_mib={sent / (1 << 20):.1f} answer={status} "
          f"answer_ms={answered * 1000:.0f} server_rss_growth_mib={(peak - before) / 1024:.1f}", flush=True)


def bench_shutdown(server, log_path, cookie):
    acknowledged = []
    endings = []
    lock = threading.Lock()

    def writer():
        ending = "refused"
        try:
            sock = socket.create_connection(("127.0.0.1", PORT), timeout=60)
            while True:
                name = "#bench-" + secrets.token_hex(4)
                query = json.dumps({"query": f'mutation {{ addChannel(input: {{name: "{name}"}}) {{ name }} }}'})
                sock.sendall(graphql_request(query.encode(), cookie))
                closes = []
                status, _ = read_answer(sock, closes)
                if status != 200:
                    ending = f"answer {status}"
                    break
                with lock:
                    acknowledged.append(name)
                if any(closes):  # after the signal: a new connection is refused
                    sock.close()
                    sock = socket.create_connection(("127.0.0.1", PORT), timeout=60)
        except ConnectionRefusedError:
            pass
        except OSError as failure:
            ending = repr(failure)
        with lock:
            endings.append(ending)

    writers = [threading.Thread(target=writer) for _ in range(16)]
    for thread in writers:
        thread.start()
    time.sleep(2)
    start = time.monotonic()
    server.send_signal(signal.SIGTERM)
    status = server.wait(timeout=60)
    seconds = time.monotonic() - start
    for thread in writers:
        thread.join()
    with open(log_path, encoding="utf-8", errors="replace") as f:
        last = f.read().rstrip("\n").split("\n")[-1]
    print(f"shutdown writers=16 exit_status={status} seconds={seconds:.2f} acknowledged={len(acknowledged)} "
          f"writers_ended_refused={endings.count('refused')} other_endings={[e for e in endings if e != 'refused']} "
          f"last_line={last!r}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    root_dir = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
    parser.add_argument("--server", default=os.path.join(root_dir, "build/release/src/cmd/taldex-graphiql/taldex-graphiql"))
    parser.add_argument("--requests", type=int, default=200)
    args = parser.parse_args()

    stack_dir = os.environ.get("TALDEX_STACK_DIR", "/tmp/taldex-stack")
    with open(os.path.join(stack_dir, "config.json"), encoding="utf-8") as f:
        config = json.load(f)
    config["database"]["db"] = f"bench_hostile_{secrets.token_hex(5)}"
    mongo = pymongo.MongoClient(config["database"]["host"], int(config["database"]["port"]), directConnection=True)
    db = mongo[config["database"]["db"]]
    cookie = secrets.token_hex(32)
    db["core.users"].insert_one({"_id": "bench", "permissions": ["member", "file.upload", "channel.add"]})
    db["core.sessions"].insert_one({"_id": cookie, "time": datetime.datetime.now(datetime.timezone.utc),
                                    "userId": "bench"})

    work = tempfile.mkdtemp(prefix="hostile-bench-")
    with open(os.path.join(work, "config.json"), "w", encoding="utf-8") as f:
        json.dump(config, f)
    log_path = os.path.join(work, "server.log")
    lock = open(LOCK_PATH, "a+")
    fcntl.flock(lock, fcntl.LOCK_EX)
    server = None
    try:
        with open(log_path, "wb") as log:
            server = subprocess.Popen([os.path.abspath(args.server)], cwd=work, stdin=subprocess.DEVNULL,
                                      stdout=log, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 60
        while not listening():
            if server.poll() is not None or time.monotonic() > deadline:
                sys.exit("hostile_clients: the server did not start; see " + log_path)
            time.sleep(0.05)
        bench_typename(args.requests, cookie)
        bench_bodies(server.pid)
        bench_framing(server.pid)
        bench_shutdown(server, log_path, cookie)
    finally:
        if server is not None and server.poll() is None:
            server.kill()
            server.wait()
        lock.close()
        mongo.drop_database(config["database"]["db"])


if __name__ == "__main__":
    main()
