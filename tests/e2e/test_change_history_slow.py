"""The change history stored too slowly: its inserts stall behind a relay
while every other database call goes on. Mutations fill the queue of change
records (kMaxWaitingChanges, 1,024, wait beside the one being stored); the
next one is refused before it writes anything, with a retryable error, and
goes through once the history is stored again. No write is left without its
record."""

import os
import threading
import time

import requests

from helpers import (COOKIE, HISTORY_GUARD_SECONDS, REQUEST_GUARD_SECONDS, FaultyLink, graphql, stored_session,
                     unique)

MAX_WAITING_CHANGES = 1024
BUSY = "The change history is busy; nothing was written, try again in a moment"
WORKERS = 16
ADD = 'mutation {{ addChannel(input: {{name: "{name}"}}) {{ name }} }}'


def add_channel(http, server, name):
    answer = http.post(server.url + "/graphql", json={"query": ADD.format(name=name)}, timeout=REQUEST_GUARD_SECONDS)
    assert answer.status_code == 200, answer.text
    return answer.json()


def test_a_write_without_room_for_its_record_is_refused_before_it_writes(start_server):
    link = FaultyLink(os.environ.get("TALDEX_MONGO_HOST", "127.0.0.1"), os.environ["TALDEX_MONGO_PORT"])
    try:
        server = start_server(config_changes={"database": {"host": "127.0.0.1", "port": link.port}})
        cookie = stored_session(server.db, "Keeper", ["member", "channel.add"])
        link.hold(b"common.history")

        added, refused, lock = [], [], threading.Lock()

        def work():
            http = requests.Session()
            http.cookies.set(COOKIE, cookie)
            while True:
                with lock:
                    if refused or len(added) > MAX_WAITING_CHANGES + 2 * WORKERS:
                        return
                name = unique("#slow")
                answer = add_channel(http, server, name)
                with lock:
                    (refused if "errors" in answer else added).append((name, answer))

        workers = [threading.Thread(target=work) for _ in range(WORKERS)]
        for worker in workers:
            worker.start()
        for worker in workers:
            worker.join(REQUEST_GUARD_SECONDS)

        # One record is being stored, the others wait: each answered write has its room.
        assert len(added) == MAX_WAITING_CHANGES + 1
        assert refused
        for name, answer in refused:
            assert answer == {"data": None, "errors": [{"message": BUSY, "locations": [{"line": 1, "column": 12}],
                                                        "path": ["addChannel"]}]}
            assert server.db["common.channels"].find_one({"_id": name}) is None, "refused before the write"

        link.release()
        retried = unique("#slow")
        assert graphql(server, ADD.format(name=retried), cookie=cookie) == {"data": {"addChannel": {"name": retried}}}
        names = {name for name, _ in added} | {retried}
        stored = set()
        until = time.monotonic() + HISTORY_GUARD_SECONDS  # a guard, not a measure
        while time.monotonic() < until:
            stored = {c["objectId"] for c in server.db["common.history"].find({"model": "Channel", "op": "add"})}
            if stored >= names:
                break
            time.sleep(0.1)
        assert stored == names, "every answered write has its record, and no refused one"
    finally:
        link.close()
