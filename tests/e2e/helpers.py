"""Plain helpers of the black-box tests, shared by every test file (fixtures
live in conftest.py): GraphQL posts, unique names, change records, sessions
written into a server's database, signed requests to the stack's object store,
raw connections, the server's memory, the rule for a missing peer, and a relay
that makes a peer fail."""

import datetime
import errno
import hashlib
import hmac
import json
import os
import re
import secrets
import socket
import struct
import threading
import time
import urllib.parse

import pytest
import requests

# Guards, not measures: a request or a background write that takes longer is broken.
REQUEST_GUARD_SECONDS = 60
HISTORY_GUARD_SECONDS = 20
COOKIE = "orvane_session"
# A POST on "/graphql" declares its JSON body; anything else gets 415.
JSON_BODY = {"Content-Type": "application/json"}


def stack_required():
    """True under the test command (TALDEX_REQUIRE_STACK) and CI (CI set),
    where a missing peer or tool fails instead of skipping."""
    return bool(os.environ.get("TALDEX_REQUIRE_STACK") or os.environ.get("CI"))


def unavailable(reason):
    """A peer or tool the test needs is missing: a skip on a developer's
    machine, a failure under the test command and CI."""
    if stack_required():
        pytest.fail(reason)
    pytest.skip(reason)


def post_graphql(server, text, variables=None, cookie=None):
    """Posts one GraphQL request; returns the HTTP answer, which must be 200
    with a JSON body."""
    cookies = {COOKIE: cookie} if cookie else None
    answer = requests.post(server.url + "/graphql", data=json.dumps({"query": text, "variables": variables or {}}),
                           headers=JSON_BODY, cookies=cookies, timeout=REQUEST_GUARD_SECONDS)
    assert answer.status_code == 200, answer.text
    assert answer.headers["Content-Type"] == "application/json"
    return answer


def graphql(server, text, variables=None, cookie=None):
    """Posts one GraphQL request; returns the decoded answer."""
    return post_graphql(server, text, variables, cookie).json()


def messages(answer):
    """The messages of an answer's errors, in order."""
    return [error["message"] for error in answer.get("errors", [])]


def unique(prefix="#e2e"):
    return f"{prefix}-{secrets.token_hex(4)}"


def history(server, object_id):
    """The change records of one object, oldest first, without ID and time."""
    changes = list(server.db["common.history"].find({"objectId": object_id}).sort("_id", 1))
    for change in changes:
        assert isinstance(change.pop("_id"), int)
        change.pop("time")
    return changes


def wait_for_history(server, object_id, count):
    """Change records are stored in the background, after the answer: waits
    (within a guard, not a measure) until count of them are there."""
    deadline = time.monotonic() + HISTORY_GUARD_SECONDS
    while True:
        changes = history(server, object_id)
        if len(changes) >= count or time.monotonic() > deadline:
            return changes
        time.sleep(0.05)


class FaultyLink:
    """A TCP relay on 127.0.0.1 in front of one peer (host, port), through which a
    server can be pointed at it (``link.port``), and which a test can make fail:

    - ``stop()``: nothing moves any more and new connections wait unaccepted,
      while every connection stays open, as when the peer is SIGSTOPped;
    - ``kill()``: every connection is reset and new ones are refused, as when
      the peer died;
    - ``resume()``: back to relaying, as when the peer was continued or
      restarted (after a kill, connections are new ones);
    - ``hold(marker)``: a message toward the peer that holds the bytes marker
      (a collection's name) stops its connection until ``release()``, while
      the other connections go on, as when one collection is slow.

    ``close()`` ends it. Traffic stays on the loopback interface."""

    POLL_SECONDS = 0.05

    def __init__(self, host, port):
        self.target = (host, int(port))
        self.state = "running"
        self.lock = threading.Lock()
        self.sockets = set()
        self.marker = None
        self.closed = False
        self.listener = self._listen(0)
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._accept_loop, daemon=True).start()

    @staticmethod
    def _listen(port):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", port))
        listener.listen(256)
        listener.settimeout(FaultyLink.POLL_SECONDS)
        return listener

    @staticmethod
    def _listen_again(port, seconds=5.0):
        # The old listener may take a moment to leave the port (a poll on it ends).
        deadline = time.monotonic() + seconds
        while True:
            try:
                return FaultyLink._listen(port)
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(FaultyLink.POLL_SECONDS)

    def stop(self):
        with self.lock:
            self.state = "stopped"

    def kill(self):
        with self.lock:
            self.state = "down"
            doomed, self.sockets = self.sockets, set()
            listener, self.listener = self.listener, None
        if listener is not None:
            # A shutdown ends the listening state at once; a close alone waits for
            # the accept loop's poll still holding the socket, and a quick resume
            # would then find the port taken.
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()
        for sock in doomed:
            try:
                # A reset, not an orderly close: the peer is gone.
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                sock.close()
            except OSError:
                pass

    def resume(self):
        with self.lock:
            if self.listener is None:
                self.listener = self._listen_again(self.port)
            self.state = "running"

    def hold(self, marker):
        with self.lock:
            self.marker = marker

    def release(self):
        with self.lock:
            self.marker = None

    def close(self):
        self.closed = True
        self.kill()

    def _accept_loop(self):
        while not self.closed:
            with self.lock:
                state, listener = self.state, self.listener
            if state != "running" or listener is None:
                time.sleep(self.POLL_SECONDS)  # a stopped peer accepts nothing; a dead one has no listener
                continue
            try:
                client, _ = listener.accept()
            except (socket.timeout, OSError):
                continue
            try:
                upstream = socket.create_connection(self.target, timeout=10)
            except OSError:
                client.close()
                continue
            with self.lock:
                self.sockets.update((client, upstream))
            for source, sink, toward_peer in ((client, upstream, True), (upstream, client, False)):
                threading.Thread(target=self._pump, args=(source, sink, toward_peer), daemon=True).start()

    def _held(self, data):
        with self.lock:
            return self.marker is not None and self.marker in data and not self.closed

    def _pump(self, source, sink, toward_peer):
        try:
            source.settimeout(self.POLL_SECONDS)
            while not self.closed:
                with self.lock:
                    state = self.state
                if state == "stopped":
                    time.sleep(self.POLL_SECONDS)  # nothing is read, so the sender's buffers fill
                    continue
                if state == "down":
                    return
                try:
                    data = source.recv(65536)
                except socket.timeout:
                    continue
                # Bytes read just before a stop wait with the rest: nothing moves while stopped.
                while True:
                    with self.lock:
                        state = self.state
                    if state != "stopped":
                        break
                    time.sleep(self.POLL_SECONDS)
                if state == "down" or self.closed:
                    return
                if not data:
                    sink.shutdown(socket.SHUT_WR)
                    return
                while toward_peer and self._held(data):
                    time.sleep(self.POLL_SECONDS)
                sink.sendall(data)
        except OSError:
            pass


def timed(call):
    """Runs call(); returns (its result or the exception it raised, seconds taken)."""
    started = time.monotonic()
    try:
        result = call()
    except Exception as exception:  # noqa: BLE001 - the caller looks at what came back
        result = exception
    return result, time.monotonic() - started
def stored_session(db, user_id, permissions):
    """Stores the user with these permissions and a fresh session of theirs in
    db, as whoever runs the server would; returns the session cookie value."""
    cookie = secrets.token_hex(32)
    db["core.users"].update_one({"_id": user_id}, {"$set": {"permissions": permissions}}, upsert=True)
    db["core.sessions"].insert_one({"_id": cookie, "time": datetime.datetime.now(datetime.timezone.utc),
                                    "userId": user_id})
    return cookie


def s3_request(method, key, access=None, secret=None):
    """A request without a body, signed (Signature Version 4) with the stack's
    root keys or the given ones, for the object key in the stack's bucket."""
    host = os.environ["TALDEX_S3_HOST"]
    bucket = os.environ["TALDEX_S3_BUCKET"]
    access = access or os.environ["TALDEX_S3_ACCESS_KEY"]
    secret = secret or os.environ["TALDEX_S3_SECRET_KEY"]
    region = "us-east-1"
    path = "/" + bucket + "/" + urllib.parse.quote(key, safe="/-_.~")
    now = datetime.datetime.now(datetime.timezone.utc)
    amz_date, day = now.strftime("%Y%m%dT%H%M%SZ"), now.strftime("%Y%m%d")
    payload = hashlib.sha256(b"").hexdigest()
    headers = {"host": host, "x-amz-content-sha256": payload, "x-amz-date": amz_date}
    signed = ";".join(sorted(headers))
    canonical = "\n".join([method, path, "", "".join(f"{k}:{headers[k]}\n" for k in sorted(headers)), signed, payload])
    scope = f"{day}/{region}/s3/aws4_request"
    to_sign = "\n".join(["AWS4-HMAC-SHA256", amz_date, scope, hashlib.sha256(canonical.encode()).hexdigest()])
    key_bytes = ("AWS4" + secret).encode()
    for step in (day, region, "s3", "aws4_request"):
        key_bytes = hmac.new(key_bytes, step.encode(), hashlib.sha256).digest()
    signature = hmac.new(key_bytes, to_sign.encode(), hashlib.sha256).hexdigest()
    headers["Authorization"] = (f"AWS4-HMAC-SHA256 Credential={access}/{scope}, SignedHeaders={signed}, "
                                f"Signature={signature}")
    return requests.request(method, f"https://{host}{path}", headers=headers,
                            verify=os.environ["TALDEX_S3_CA_FILE"], timeout=REQUEST_GUARD_SECONDS)


def seed_sessions(db, permissions):
    """Users with the given permission lists ({user ID: [permission, ...]}),
    each logged in with a fresh session; returns {user ID: session cookie}."""
    now = datetime.datetime.now(datetime.timezone.utc)
    cookies = {user: secrets.token_hex(32) for user in permissions}
    db["core.users"].insert_many([{"_id": user, "permissions": list(perms)} for user, perms in permissions.items()])
    db["core.sessions"].insert_many([{"_id": cookie, "time": now, "userId": user} for user, cookie in cookies.items()])
    return cookies


def resident_kib(pid):
    """The resident memory of a process, in KiB."""
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        return int(re.search(r"VmRSS:\s+(\d+) kB", f.read()).group(1))


class RawConnection:
    """One connection to the server, spoken to byte by byte, for clients that
    misbehave. Every read waits at most REQUEST_GUARD_SECONDS."""

    def __init__(self, port=17000, timeout=REQUEST_GUARD_SECONDS):
        self.timeout = timeout
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.pending = b""

    def send(self, data):
        """Sends data; False when the server already closed or reset the connection."""
        try:
            self.sock.sendall(data)
            return True
        except OSError:
            return False

    def half_close(self):
        """Ends the sending side (a FIN), as `nc -N` does after its input."""
        self.sock.shutdown(socket.SHUT_WR)

    def answered(self):
        """Whether the server sent something, or closed, already."""
        if self.pending:
            return True
        self.sock.setblocking(False)
        try:
            self.sock.recv(1, socket.MSG_PEEK)
            return True
        except BlockingIOError:
            return False
        except OSError:
            return True
        finally:
            self.sock.settimeout(self.timeout)

    def read_answer(self):
        """(status, headers with lower-case names, body) of the next answer;
        None when the connection ended first."""
        try:
            while b"\r\n\r\n" not in self.pending:
                data = self.sock.recv(65536)
                if not data:
                    return None
                self.pending += data
            head, _, rest = self.pending.partition(b"\r\n\r\n")
            lines = head.decode("latin-1").split("\r\n")
            status = int(lines[0].split(" ")[1])
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            length = int(headers.get("content-length", "0"))
            while len(rest) < length:
                data = self.sock.recv(65536)
                if not data:
                    return None
                rest += data
            self.pending = rest[length:]
            return status, headers, rest[:length]
        except (ConnectionResetError, socket.timeout):
            return None

    def ended(self):
        """How the server ended the connection: "eof", "reset", or "open" when
        bytes came instead."""
        if self.pending:
            return "open"
        try:
            return "eof" if self.sock.recv(1) == b"" else "open"
        except ConnectionResetError:
            return "reset"

    def close(self):
        self.sock.close()
