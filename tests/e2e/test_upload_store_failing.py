"""Uploads through "/upload" while the object store fails: the server reaches
the store through a FaultyLink (helpers.py), which stops it (as SIGSTOP would)
while an upload is on its way. The upload fails with a clear error within the
store's bound (30 seconds without progress, and a margin: 35), no record is
written and no temporary file is left; once the store is back, uploads go
through again without a restart. The seconds seen are printed (pytest -s)."""

import os
import socket
import time

import pytest

from helpers import FaultyLink
from test_upload import (MAX_SIZE, UPLOADER, form, launch_upload_server, open_temp_files, part, pattern, read_answer,
                         request_head, records)

STORE_BOUND_SECONDS = 35
GUARD_SECONDS = STORE_BOUND_SECONDS + 15  # a guard for a loaded machine, not a measure


@pytest.fixture
def failing_store(_server_manager, tmp_path_factory):
    host, port = os.environ["TALDEX_S3_HOST"].rsplit(":", 1)
    link = FaultyLink(host, port)
    server = launch_upload_server(_server_manager, tmp_path_factory.mktemp("server-tmp"),
                                  {"host": f"127.0.0.1:{link.port}"})
    yield server, link
    server.stop()
    link.close()
    _server_manager.mongo.drop_database(server.db.name)


def upload(server, body, stop_after=None, link=None):
    """Sends body on a raw connection, stopping the link once stop_after bytes
    are sent; returns (status line, answer, seconds from the stop to the answer)."""
    with socket.create_connection(("127.0.0.1", 17000), timeout=GUARD_SECONDS + 30) as conn:
        conn.sendall(request_head(server, len(body), UPLOADER))
        cut = len(body) if stop_after is None else stop_after
        conn.sendall(body[:cut])
        stopped = time.monotonic()
        if link is not None:
            link.stop()
        conn.sendall(body[cut:])
        status, answer = read_answer(conn)
        return status, answer, time.monotonic() - stopped


# The store's own word for a failure its client is meant to retry. Right after the
# link resumes, the store may still be ending the upload that was cut off, and
# may answer one more upload with it.
STORE_SAYS_RETRY = b"InternalError: We encountered an internal error, please try again."


def upload_after_resume(server, body, attempts=3):
    for _ in range(attempts):
        status, answer, _ = upload(server, body)
        if not (status == b"HTTP/1.1 500 Internal Server Error" and STORE_SAYS_RETRY in answer):
            break
        time.sleep(1)
    return status, answer


@pytest.mark.parametrize("size, what", [
    (MAX_SIZE, "sent to the store while it arrives"),
    (8 * 1024, "held in memory, sent once the form is read"),
])
def test_a_store_that_stops_during_an_upload_fails_it_clearly_and_leaves_nothing(failing_store, size, what):
    server, link = failing_store
    body = form(part("file", pattern(size), filename="big.png", content_type="image/png"))
    status, answer, seconds = upload(server, body, stop_after=len(body) // 3, link=link)
    print(f"store stopped during an upload ({what}): answered in {seconds:.1f} s")
    assert status == b"HTTP/1.1 500 Internal Server Error", (status, answer)
    assert answer.startswith(b"Internal (2): the object store stopped answering"), answer
    assert seconds < GUARD_SECONDS, seconds
    assert records(server) == []
    assert os.listdir(server.tmpdir) == [] and open_temp_files(server) == []

    link.resume()
    status, answer = upload_after_resume(server, body)
    assert status == b"HTTP/1.1 200 OK", (status, answer)
    assert len(records(server)) == 1
    assert server.alive(), server.log
