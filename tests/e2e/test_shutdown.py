"""The orderly end of the running server on SIGTERM, under load: writers keep
adding channels while an upload and a GraphQL request still arrive slowly.

Afterwards: the process exited with status 0 and one summing-up line, every
write a client saw acknowledged is stored together with its change record, the
slow requests in flight were answered, and no client saw a reset.
"""

import json
import re
import signal
import threading
import time

import requests

from helpers import JSON_BODY, REQUEST_GUARD_SECONDS, RawConnection, seed_sessions, unique

WRITER = "writer"
UPLOADER = "uploader"
WRITERS = 16
BOUNDARY = "----taldexShutdownBoundary"
# Guards, not measures: the end takes at most 10 s for requests and 5 s for
# background work and the store.
EXIT_GUARD_SECONDS = 40
STAMP = r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d "


class Writer(threading.Thread):
    """Adds channels one after another on a kept-alive connection until the
    server stops taking connections."""

    def __init__(self, url, cookie):
        super().__init__()
        self.url = url
        self.cookie = cookie
        self.acknowledged = []
        self.failures = []

    def run(self):
        session = requests.Session()
        session.cookies.set("orvane_session", self.cookie)
        deadline = time.monotonic() + EXIT_GUARD_SECONDS
        while time.monotonic() < deadline:
            name = unique("#stop")
            query = f'mutation {{ addChannel(input: {{name: "{name}"}}) {{ name }} }}'
            try:
                answer = session.post(self.url + "/graphql", data=json.dumps({"query": query}),
                                      headers=JSON_BODY, timeout=REQUEST_GUARD_SECONDS)
            except requests.ConnectionError as failure:
                if isinstance(_cause(failure), ConnectionRefusedError):
                    return  # the server stopped accepting: the end
                self.failures.append(repr(failure))
                return
            if answer.status_code == 200 and answer.json().get("data", {}).get("addChannel") == {"name": name}:
                self.acknowledged.append(name)
            else:
                self.failures.append(f"{answer.status_code} {answer.text}")


def _cause(failure):
    """The innermost cause of a requests error."""
    while True:
        inner = failure.__cause__ or failure.__context__ or (failure.args[0] if failure.args else None)
        if not isinstance(inner, BaseException) or inner is failure:
            return failure
        if hasattr(inner, "reason") and isinstance(inner.reason, BaseException):
            inner = inner.reason
        failure = inner


def slow_send(conn, data, seconds):
    """Sends data spread over the given time."""
    pieces = 10
    size = -(-len(data) // pieces)
    for start in range(0, len(data), size):
        time.sleep(seconds / pieces)
        conn.send(data[start:start + size])


def test_sigterm_under_load_answers_what_is_in_flight_and_loses_no_acknowledged_write(start_server):
    cookies = {}

    def prepare(db):
        cookies.update(seed_sessions(db, {WRITER: ["member", "channel.add"], UPLOADER: ["member", "file.upload"]}))

    server = start_server(prepare=prepare, config_changes={"space": {"maxSize": 1024 * 1024}})
    writers = [Writer(server.url, cookies[WRITER]) for _ in range(WRITERS)]
    for writer in writers:
        writer.start()

    # Two requests whose bodies are still arriving when the signal comes.
    contents = b"\x89PNG\r\n\x1a\n" + bytes(200_000)
    form = (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"late.png\"\r\n"
            f"Content-Type: image/png\r\n\r\n").encode() + contents + f"\r\n--{BOUNDARY}--\r\n".encode()
    upload = RawConnection()
    upload.send((f"POST /upload HTTP/1.1\r\nHost: x\r\nContent-Type: multipart/form-data; boundary={BOUNDARY}\r\n"
                 f"Cookie: orvane_session={cookies[UPLOADER]}\r\nContent-Length: {len(form)}\r\n\r\n").encode())
    typename = json.dumps({"query": "{ __typename }"}).encode()
    query = RawConnection()
    query.send(f"POST /graphql HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
               f"Content-Length: {len(typename)}\r\n\r\n".encode())

    time.sleep(1)  # the writers get going
    server.process.send_signal(signal.SIGTERM)
    senders = [threading.Thread(target=slow_send, args=(upload, form, 2)),
               threading.Thread(target=slow_send, args=(query, typename, 2))]
    for sender in senders:
        sender.start()
    for sender in senders:
        sender.join()
    uploaded = upload.read_answer()
    queried = query.read_answer()
    for writer in writers:
        writer.join()
    status = server.process.wait(timeout=EXIT_GUARD_SECONDS)

    assert status == 0, server.log
    last = server.log.rstrip("\n").split("\n")[-1]
    acknowledged = [name for writer in writers for name in writer.acknowledged]
    print(f"{len(acknowledged)} writes acknowledged; {last}")
    assert re.fullmatch(STAMP + r"Stopped on SIGTERM: \d+ requests answered, 0 cut off, 0 handlers left running; "
                                r"change records: \d+ finished, 0 dropped; other background tasks: \d+ finished, "
                                r"0 dropped; store closed", last), server.log

    assert uploaded is not None, "the upload in flight got no answer"
    assert uploaded[0] == 200, uploaded
    assert uploaded[1]["connection"] == "close"
    assert json.loads(uploaded[2])["size"] == len(contents)
    assert queried is not None, "the query in flight got no answer"
    assert (queried[0], json.loads(queried[2])) == (200, {"data": {"__typename": "Query"}})
    assert upload.ended() == "eof" and query.ended() == "eof"

    assert [failure for writer in writers for failure in writer.failures] == []
    assert acknowledged, "no write went through before the end"
    stored = {doc["_id"] for doc in server.db["common.channels"].find({}, {"_id": 1})}
    assert set(acknowledged) <= stored
    recorded = {doc["objectId"] for doc in server.db["common.history"].find({"model": "Channel", "op": "add"})}
    assert set(acknowledged) <= recorded, "a change record of an acknowledged write was dropped"
