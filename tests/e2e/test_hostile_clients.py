"""Clients that are slow, cut short, oversized or half-closed, against the
running server: slow uploads never hold the threads that answer "/graphql",
what a client can make the server hold in memory is bounded, a complete
request is always answered, and a body shorter than its length gets an answer.

Waits are guards against a hung server, never measures; the timings of these
situations are measured by tools/bench/http/hostile_clients.py.
"""

import json
import threading
import time

import pytest

from helpers import RawConnection, resident_kib, seed_sessions, unique

UPLOADER = "uploader"
WRITER = "writer"
BOUNDARY = "----taldexHostileBoundary"
# A guard: "{ __typename }" answers in well under a second while uploads
# trickle; before uploads had threads of their own it waited without end.
TYPENAME_GUARD_SECONDS = 10
# The bounds on the server's growth that the HTTP limits promise (README):
# an endless chunk-size line or trailer stops at the connection buffer (80
# KiB); 512 bodies at the plain limit share the 64 MiB for large bodies, plus
# 512 connection buffers (40 MiB) and the allocator's slack.
FRAMING_GROWTH_BOUND_KIB = 16 * 1024
BODIES_GROWTH_BOUND_KIB = 128 * 1024
# Past this the test stops sending at once, to spare the machine.
RUNAWAY_KIB = 1024 * 1024
PLAIN_LIMIT = 8 * 1024 * 1024


@pytest.fixture
def hostile_server(start_server):
    """A server of its own with a logged-in uploader and a writer of channels."""
    cookies = {}

    def prepare(db):
        cookies.update(seed_sessions(db, {UPLOADER: ["member", "file.upload"], WRITER: ["member", "channel.add"]}))

    running = start_server(prepare=prepare, config_changes={"space": {"maxSize": 64 * 1024 * 1024}})
    running.cookies = cookies
    return running


def graphql_request(body, cookie=None, extra=""):
    cookie_line = f"Cookie: orvane_session={cookie}\r\n" if cookie else ""
    return (f"POST /graphql HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n{cookie_line}"
            f"Content-Length: {len(body)}\r\n{extra}\r\n").encode() + body


def upload_head(server, length=None, chunked=False):
    framing = "Transfer-Encoding: chunked" if chunked else f"Content-Length: {length}"
    return (f"POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary={BOUNDARY}\r\n"
            f"Cookie: orvane_session={server.cookies[UPLOADER]}\r\n{framing}\r\n\r\n").encode()


FILE_PART_HEAD = (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"slow.png\"\r\n"
                  "Content-Type: image/png\r\n\r\n").encode()

TYPENAME = json.dumps({"query": "{ __typename }"}).encode()


def ask_typename(server):
    """Posts { __typename } on a fresh connection; (answer, seconds taken)."""
    started = time.monotonic()
    conn = RawConnection(timeout=TYPENAME_GUARD_SECONDS)
    try:
        conn.send(graphql_request(TYPENAME))
        return conn.read_answer(), time.monotonic() - started
    finally:
        conn.close()


# --- slow uploads --------------------------------------------------------------------------------

def test_graphql_answers_while_100_uploads_trickle(hostile_server):
    uploads = []
    for _ in range(100):
        conn = RawConnection()
        conn.send(upload_head(hostile_server, length=1_000_000) + FILE_PART_HEAD)
        uploads.append(conn)
    stop = threading.Event()

    def trickle():
        while not stop.wait(0.5):
            for conn in uploads:
                conn.send(b"x")

    trickler = threading.Thread(target=trickle)
    trickler.start()
    try:
        time.sleep(2)  # the uploads' handlers start and wait for their bodies
        answer, seconds = ask_typename(hostile_server)
        print(f"{{ __typename }} answered in {seconds * 1000:.0f} ms beside 100 trickling uploads")
        assert answer is not None, "no answer beside 100 trickling uploads"
        status, _, body = answer
        assert status == 200
        assert json.loads(body) == {"data": {"__typename": "Query"}}
        assert not any(conn.answered() for conn in uploads), "an upload ended before its body"
    finally:
        stop.set()
        trickler.join()
        for conn in uploads:
            conn.close()


# --- memory a client can make the server hold -----------------------------------------------------

ENDLESS = 32 * 1024 * 1024

FRAMINGS = {
    "endless chunk-size line": b"1" + b"0" * ENDLESS,
    "trailer without its blank line": b"3\r\nabc\r\n0\r\nX-Trailer: " + b"y" * ENDLESS,
}
ROUTES = {
    "/graphql": (lambda server: b"POST /graphql HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n",
                 400, b"400 Bad Request\n"),
    "/upload": (lambda server: upload_head(server, chunked=True), 500, b"Internal (1): malformed request body\n"),
}


@pytest.mark.parametrize("route", ROUTES.keys())
@pytest.mark.parametrize("framing", FRAMINGS.keys())
def test_endless_chunked_framing_stops_at_the_connection_buffer(hostile_server, framing, route):
    head, status, message = ROUTES[route]
    before = resident_kib(hostile_server.process.pid)
    conn = RawConnection()
    try:
        data = head(hostile_server) + FRAMINGS[framing]
        piece = 256 * 1024
        for start in range(0, len(data), piece):
            if conn.answered() or not conn.send(data[start:start + piece]):
                break
        grown = resident_kib(hostile_server.process.pid) - before
        answer = conn.read_answer()
    finally:
        conn.close()
    assert answer is not None, "no answer to endless framing"
    assert answer[0] == status
    assert answer[2] == message
    assert grown < FRAMING_GROWTH_BOUND_KIB, f"the server grew by {grown} KiB"


def test_512_bodies_at_the_plain_limit_keep_memory_bounded(hostile_server):
    pid = hostile_server.process.pid
    body = TYPENAME[:-1] + b" " * (PLAIN_LIMIT - len(TYPENAME)) + b"}"
    request = graphql_request(body)
    before = resident_kib(pid)
    peak = [before]
    runaway = threading.Event()
    done = threading.Event()
    statuses = []
    lock = threading.Lock()

    def watch():
        while not done.wait(0.02):
            peak[0] = max(peak[0], resident_kib(pid))
            if peak[0] - before > RUNAWAY_KIB:
                runaway.set()

    def client():
        status = None
        try:
            conn = RawConnection()
            piece = 256 * 1024
            for start in range(0, len(request), piece):
                if runaway.is_set() or conn.answered() or not conn.send(request[start:start + piece]):
                    break
            answer = conn.read_answer()
            status = answer[0] if answer else None
            conn.close()
        except OSError as failure:
            status = repr(failure)
        with lock:
            statuses.append(status)

    watcher = threading.Thread(target=watch)
    watcher.start()
    clients = [threading.Thread(target=client) for _ in range(512)]
    for thread in clients:
        thread.start()
    for thread in clients:
        thread.join()
    done.set()
    watcher.join()
    grown = peak[0] - before
    print(f"512 bodies of 8 MiB: server grew by {grown} KiB at most; "
          f"{statuses.count(200)} answered 200, {statuses.count(503)} 503")
    assert not runaway.is_set(), f"the server grew by more than {RUNAWAY_KIB} KiB"
    assert grown < BODIES_GROWTH_BOUND_KIB, f"the server grew by {grown} KiB"
    assert set(statuses) <= {200, 503}, statuses
    assert statuses.count(200) > 0


# --- connections ---------------------------------------------------------------------------------

def test_a_half_closed_request_is_answered(hostile_server):
    # As `printf 'GET / HTTP/1.1\r\nHost: x\r\n\r\n' | nc -N 127.0.0.1 17000` sends it.
    conn = RawConnection()
    conn.send(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n")
    conn.half_close()
    answer = conn.read_answer()
    assert answer is not None
    assert answer[0] == 200
    assert answer[1]["content-type"] == "text/html; charset=utf-8"
    assert conn.ended() == "eof"
    conn.close()

    # A write sent that way takes effect and is answered.
    name = unique("#half")
    mutation = json.dumps({"query": f'mutation {{ addChannel(input: {{name: "{name}"}}) {{ name }} }}'}).encode()
    conn = RawConnection()
    conn.send(graphql_request(mutation, cookie=hostile_server.cookies[WRITER]))
    conn.half_close()
    answer = conn.read_answer()
    conn.close()
    assert answer is not None
    assert answer[0] == 200
    assert json.loads(answer[2]) == {"data": {"addChannel": {"name": name}}}
    assert hostile_server.db["common.channels"].count_documents({"_id": name}) == 1


def short_body_request(server, route):
    if route == "/graphql":
        return graphql_request(TYPENAME)[:-5]
    body = FILE_PART_HEAD + b"abc"
    return upload_head(server, length=len(body) + 100) + body


@pytest.mark.parametrize("route", ["/graphql", "/upload"])
def test_a_body_shorter_than_its_length_gets_400(hostile_server, route):
    conn = RawConnection()
    conn.send(short_body_request(hostile_server, route))
    conn.half_close()
    answer = conn.read_answer()
    assert answer is not None
    assert (answer[0], answer[2]) == (400, b"400 Bad Request\n")
    assert answer[1]["connection"] == "close"
    assert conn.ended() == "eof"
    conn.close()


def test_a_body_that_stops_arriving_gets_408(hostile_server):
    # Both routes at once: each waits out its 30 s bound (the read timeout on
    # "/graphql", the wait for the next piece on "/upload").
    conns = {route: RawConnection(timeout=60) for route in ["/graphql", "/upload"]}
    for route, conn in conns.items():
        conn.send(short_body_request(hostile_server, route))
    for route, conn in conns.items():
        answer = conn.read_answer()
        assert answer is not None, route
        assert (answer[0], answer[2]) == (408, b"408 Request Timeout\n"), route
        assert conn.ended() == "eof", route
        conn.close()
