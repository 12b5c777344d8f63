"""Uploads through "/upload" of the running server, against the local stack's
object store (which checks every request's signature).

The server of this module runs with a temporary folder of its own (TMPDIR),
a largest accepted size of 1 MiB and an object-store root of its own. After
every request the test checks that the folder is empty and that the server
holds no temporary file open: the parser unlinks its files at once, so an open
descriptor is the only trace a leaked one would leave.
"""

import datetime
import json
import os
import re
import secrets
import socket
import time

import pytest
import requests

from helpers import s3_request

MAX_SIZE = 1024 * 1024
BOUNDARY = "----taldexE2EBoundary7MA4YWxkTrZu0gW"
CONTENT_TYPE = f"multipart/form-data; boundary={BOUNDARY}"
GUARD_SECONDS = 20  # a guard against a hung server, never a measure

UPLOADER = "uploader"
READER = "reader"  # logged in, but without "file.upload"


def _session_id():
    return secrets.token_hex(32)


# --- the server of this module -------------------------------------------------------------------

def launch_upload_server(manager, tmpdir, space=None):
    """A server with TMPDIR tmpdir, a largest accepted size of MAX_SIZE, an
    object-store root of its own and the space settings given, and logged-in
    sessions of UPLOADER and READER (``server.cookies``). The caller stops it
    and drops its database (``server.db``)."""
    root = "e2e-upload-" + secrets.token_hex(5)
    name = "e2e_upload_" + secrets.token_hex(6)
    db = manager.mongo[name]
    now = datetime.datetime.now(datetime.timezone.utc)
    cookies = {UPLOADER: _session_id(), READER: _session_id()}
    db["core.users"].insert_many([
        {"_id": UPLOADER, "permissions": ["member", "file.upload"]},
        {"_id": READER, "permissions": ["member", "file.edit", "file.remove"]},
    ])
    db["core.sessions"].insert_many([{"_id": cookie, "time": now, "userId": user} for user, cookie in cookies.items()])

    manager.stop_shared()
    previous = os.environ.get("TMPDIR")
    os.environ["TMPDIR"] = str(tmpdir)  # the server inherits it
    try:
        running = manager.launch(name, {"space": {"maxSize": MAX_SIZE, "root": root, **(space or {})}})
    finally:
        if previous is None:
            del os.environ["TMPDIR"]
        else:
            os.environ["TMPDIR"] = previous
    running.tmpdir = str(tmpdir)
    running.root = root
    running.cookies = cookies
    return running


@pytest.fixture(scope="module")
def upload_server(_server_manager, tmp_path_factory):
    running = launch_upload_server(_server_manager, tmp_path_factory.mktemp("server-tmp"))
    yield running
    running.stop()
    _server_manager.mongo.drop_database(running.db.name)


def open_temp_files(server):
    """The server's open descriptors that name a file in its temporary folder."""
    found = []
    fd_dir = f"/proc/{server.process.pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            target = os.readlink(os.path.join(fd_dir, fd))
        except OSError:
            continue  # closed meanwhile
        if target.startswith(server.tmpdir + "/"):
            found.append(target)
    return found


def assert_no_temp_files(server):
    assert os.listdir(server.tmpdir) == []
    assert open_temp_files(server) == []


def wait_until(condition, what):
    deadline = time.monotonic() + GUARD_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(f"still not {what} after {GUARD_SECONDS} s")
        time.sleep(0.02)


@pytest.fixture
def server(upload_server):
    """The module's server, checked for leftovers after each test."""
    yield upload_server
    assert upload_server.alive(), upload_server.log
    wait_until(lambda: not open_temp_files(upload_server), "free of temporary files")
    assert_no_temp_files(upload_server)


# --- requests and the object store ---------------------------------------------------------------

def part(field, contents, filename=None, content_type=None, extra_headers=()):
    disposition = f'form-data; name="{field}"'
    if filename is not None:
        disposition += f'; filename="{filename}"'
    lines = [f"--{BOUNDARY}", f"Content-Disposition: {disposition}"]
    if content_type is not None:
        lines.append(f"Content-Type: {content_type}")
    lines.extend(extra_headers)
    return ("\r\n".join(lines) + "\r\n\r\n").encode() + contents + b"\r\n"


def form(*parts):
    return b"".join(parts) + f"--{BOUNDARY}--\r\n".encode()


def post(server, body, user=UPLOADER, content_type=CONTENT_TYPE, method="POST"):
    headers = {"Content-Type": content_type} if content_type else {}
    cookies = {"orvane_session": server.cookies[user]} if user else None
    return requests.request(method, server.url + "/upload", data=body, headers=headers, cookies=cookies,
                            timeout=GUARD_SECONDS)


def stored_object(server, file_id):
    return s3_request("GET", f"{server.root}/files/{file_id}")


def records(server):
    return list(server.db["file.headers"].find())


def assert_plain_error(answer, status, message):
    assert answer.status_code == status, answer.text
    assert answer.headers["Content-Type"] == "text/plain; charset=utf-8"
    assert answer.headers["X-Content-Type-Options"] == "nosniff"
    assert answer.content == message.encode() + b"\n"


def pattern(size):
    return bytes((i * 31 + i // 251) & 0xFF for i in range(size))


# --- stored uploads ------------------------------------------------------------------------------

@pytest.mark.parametrize("size", [0, 1, 16 * 1024, 16 * 1024 + 1, 300_000, MAX_SIZE])
def test_upload_stores_the_file_and_answers_the_record(server, size):
    contents = pattern(size)
    before = datetime.datetime.now(datetime.timezone.utc)
    answer = post(server, form(part("file", contents, filename="../../etc/passwd.png", content_type="image/png")))
    after = datetime.datetime.now(datetime.timezone.utc)
    assert answer.status_code == 200, answer.text
    assert answer.headers["Content-Type"] == "application/json"
    # The session cookie comes back refreshed.
    assert f"orvane_session={server.cookies[UPLOADER]}" in answer.headers["Set-Cookie"]

    pairs = json.loads(answer.text, object_pairs_hook=lambda items: items)
    assert [key for key, _ in pairs] == ["id", "time", "kind", "public", "name", "mimeType", "size", "author", "url"]
    record = dict(pairs)
    file_id = record["id"]
    assert len(file_id) == 32 and file_id.startswith("F") and re.fullmatch(r"[0-9a-z]+", file_id[1:])
    assert record["kind"] == "upload"
    assert record["public"] is False
    assert record["name"] == "../../etc/passwd.png"  # a display name only
    assert record["mimeType"] == "image/png"
    assert record["size"] == size
    assert record["author"] == UPLOADER
    host, bucket = os.environ["TALDEX_S3_HOST"], os.environ["TALDEX_S3_BUCKET"]
    assert record["url"] == f"https://{bucket}.{host}/{server.root}/files/{file_id}"
    # RFC 3339 with up to nine fractional digits, in the server's local offset.
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{1,9})?(Z|[+-]\d\d:\d\d)", record["time"])
    assert not re.search(r"\.\d*0(Z|[+-])", record["time"]), "trailing zeros are dropped"
    when = datetime.datetime.fromisoformat(record["time"])
    assert before - datetime.timedelta(seconds=1) <= when <= after + datetime.timedelta(seconds=1)
    assert when.utcoffset() == when.astimezone().utcoffset()

    # The object lies under root/files/ID with its type, size and bytes.
    head = s3_request("HEAD", f"{server.root}/files/{file_id}")
    assert head.status_code == 200
    assert head.headers["Content-Type"] == "image/png"
    assert int(head.headers["Content-Length"]) == size
    got = stored_object(server, file_id)
    assert got.status_code == 200
    assert got.content == contents

    # The stored record: keys in order, the size always a 64-bit integer.
    doc = server.db["file.headers"].find_one({"_id": file_id})
    assert list(doc) == ["_id", "time", "kind", "public", "name", "mimeType", "size", "author", "url"]
    assert type(doc["size"]).__name__ == "Int64" and doc["size"] == size
    assert doc["url"] == record["url"] and doc["public"] is False


def test_a_file_without_a_name_gets_the_default_name(server):
    answer = post(server, form(part("file", b"\x89PNG\r\n\x1a\n", content_type="image/png")))
    assert answer.status_code == 200, answer.text
    name = answer.json()["name"]
    match = re.fullmatch(r"Unnamed file \(([A-Z][a-z]{2} \d\d \d{4} \d\d:\d\d:\d\d) UTC\)", name)
    assert match, name
    named_at = datetime.datetime.strptime(match.group(1), "%b %d %Y %H:%M:%S").replace(tzinfo=datetime.timezone.utc)
    assert abs(datetime.datetime.now(datetime.timezone.utc) - named_at) < datetime.timedelta(seconds=30)
    assert answer.json()["kind"] == "upload" and answer.json()["public"] is False


def test_the_first_file_of_the_field_file_is_stored(server):
    body = form(part("title", b"a value"),
                part("other", b"not this", filename="other.txt", content_type="text/plain"),
                part("file", b"first", filename="first.txt", content_type="text/plain"),
                part("file", b"second", filename="second.txt", content_type="text/plain"))
    answer = post(server, body, method="PUT")  # any method
    assert answer.status_code == 200, answer.text
    assert answer.json()["name"] == "first.txt"
    assert stored_object(server, answer.json()["id"]).content == b"first"


# --- refusals ------------------------------------------------------------------------------------

PNG = part("file", b"png bytes", filename="a.png", content_type="image/png")
HEAD_OF_PART = (f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                "Content-Type: image/png\r\n").encode()

REFUSALS = [
    # what, body, user, content type, method, status, message
    ("no login", form(PNG), None, CONTENT_TYPE, "POST", 401, "Unauthorized"),
    ("no upload permission", form(PNG), READER, CONTENT_TYPE, "POST", 401, "Unauthorized"),
    ("file in another field", form(part("picture", b"x", filename="a.png", content_type="image/png")), UPLOADER,
     CONTENT_TYPE, "POST", 400, "No file provided"),
    ("a value named file", form(part("file", b"just text")), UPLOADER, CONTENT_TYPE, "POST", 400, "No file provided"),
    ("plain GET", b"", UPLOADER, None, "GET", 500, "Internal (1): request Content-Type is not multipart/form-data"),
    ("not multipart", b"a=b", UPLOADER, "application/x-www-form-urlencoded", "POST", 500,
     "Internal (1): request Content-Type is not multipart/form-data"),
    ("no boundary", form(PNG), UPLOADER, "multipart/form-data", "POST", 500,
     "Internal (1): multipart: missing or malformed boundary in Content-Type"),
    ("mangled boundary", form(PNG).replace(BOUNDARY.encode(), b"----other"), UPLOADER, CONTENT_TYPE, "POST", 500,
     "Internal (1): multipart: boundary not found in body"),
    ("unclosed part", PNG + b"more bytes but no closing boundary", UPLOADER, CONTENT_TYPE, "POST", 500,
     "Internal (1): multipart: body ended before the closing boundary"),
    ("1 MiB header line", HEAD_OF_PART + b"X-Long: " + b"a" * (1024 * 1024) + b"\r\n\r\nx\r\n" +
     f"--{BOUNDARY}--\r\n".encode(), UPLOADER, CONTENT_TYPE, "POST", 500,
     "Internal (1): multipart: part header line too long"),
    ("line break in the file name",
     form(f"--{BOUNDARY}\r\nContent-Disposition: form-data; name=file; filename*=UTF-8''a%0Ab.png\r\n"
          "Content-Type: image/png\r\n\r\nx\r\n".encode()), UPLOADER, CONTENT_TYPE, "POST", 500,
     "Internal (1): multipart: name holds a NUL byte, a line break or bytes that are not UTF-8"),
    ("file name without a type", form(part("file", b"x", filename="a.png")), UPLOADER, CONTENT_TYPE, "POST", 500,
     "Internal (2): File type not allowed:"),
    ("PDF", form(part("file", b"%PDF-1.4", filename="a.pdf", content_type="application/pdf")), UPLOADER,
     CONTENT_TYPE, "POST", 500, "Internal (2): File type not allowed:application/pdf"),
    ("type with a parameter", form(part("file", b"x", filename="a.txt", content_type="text/plain; charset=utf-8")),
     UPLOADER, CONTENT_TYPE, "POST", 500, "Internal (2): File type not allowed:text/plain; charset=utf-8"),
    ("one byte too big", form(part("file", pattern(MAX_SIZE + 1), filename="big.png", content_type="image/png")),
     UPLOADER, CONTENT_TYPE, "POST", 500, "Internal (2): File is too big"),
    ("too big and refused", form(part("file", pattern(MAX_SIZE + 1), filename="big.pdf",
                                      content_type="application/pdf")),
     UPLOADER, CONTENT_TYPE, "POST", 500, "Internal (2): File type not allowed:application/pdf"),
]


@pytest.mark.parametrize("what, body, user, content_type, method, status, message", REFUSALS,
                         ids=[r[0] for r in REFUSALS])
def test_refused_uploads_answer_plainly_and_store_nothing(server, what, body, user, content_type, method, status,
                                                         message):
    stored_before = len(records(server))
    answer = post(server, body, user=user, content_type=content_type, method=method)
    assert_plain_error(answer, status, message)
    assert len(records(server)) == stored_before
    assert_no_temp_files(server)


# --- bodies that break off or lie ----------------------------------------------------------------

def request_head(server, length, user=UPLOADER):
    return (f"POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: {CONTENT_TYPE}\r\n"
            f"Cookie: orvane_session={server.cookies[user]}\r\nContent-Length: {length}\r\n\r\n").encode()


def read_answer(conn):
    """The status line and body of the first answer on a raw connection;
    (b"", b"") when the server closed without one."""
    raw = b""
    while b"\r\n\r\n" not in raw:
        data = conn.recv(65536)
        if not data:
            return b"", b""
        raw += data
    head, _, body = raw.partition(b"\r\n\r\n")
    length = int(re.search(rb"(?im)^content-length: *(\d+)", head).group(1))
    while len(body) < length:
        data = conn.recv(65536)
        if not data:
            break
        body += data
    return head.split(b"\r\n")[0], body[:length]


def test_a_too_big_file_is_refused_before_the_rest_is_sent(server):
    # Four times the largest size is announced, a little more than the largest
    # size is sent, and the answer comes while the rest is still owed.
    body = HEAD_OF_PART + b"\r\n" + pattern(4 * MAX_SIZE) + b"\r\n" + f"--{BOUNDARY}--\r\n".encode()
    sent = len(HEAD_OF_PART) + 2 + MAX_SIZE + 64 * 1024
    stored_before = len(records(server))
    with socket.create_connection(("127.0.0.1", 17000), timeout=GUARD_SECONDS) as conn:
        conn.sendall(request_head(server, len(body)) + body[:sent])
        status, answer = read_answer(conn)
    assert status == b"HTTP/1.1 500 Internal Server Error"
    assert answer == b"Internal (2): File is too big\n"
    assert len(records(server)) == stored_before


def test_a_shorter_content_length_cuts_the_form(server):
    body = form(PNG)
    with socket.create_connection(("127.0.0.1", 17000), timeout=GUARD_SECONDS) as conn:
        conn.sendall(request_head(server, len(body) - 10) + body)
        status, answer = read_answer(conn)
    assert status == b"HTTP/1.1 500 Internal Server Error"
    assert answer == b"Internal (1): multipart: body ended before the closing boundary\n"


@pytest.mark.parametrize("sent_fraction", [0.5, 1.0])
def test_a_client_that_goes_away_stores_nothing(server, sent_fraction):
    # A file large enough to be spilled; the body is announced longer than
    # what is sent (the whole form, for a fraction of 1), then the client
    # closes its side.
    body = form(part("file", pattern(400_000), filename="gone.png", content_type="image/png"))
    stored_before = len(records(server))
    conn = socket.create_connection(("127.0.0.1", 17000), timeout=GUARD_SECONDS)
    try:
        conn.sendall(request_head(server, len(body) + 1000) + body[:int(len(body) * sent_fraction)])
        # The file went to a temporary file, which the server holds open.
        wait_until(lambda: open_temp_files(server), "spilled to a temporary file")
        assert os.listdir(server.tmpdir) == [], "the temporary file has no name"
        conn.shutdown(socket.SHUT_WR)
        # The body ended short of its length: the layer says so before it closes.
        status, answer = read_answer(conn)
        assert status == b"HTTP/1.1 400 Bad Request"
        assert answer == b"400 Bad Request\n"
    finally:
        conn.close()
    wait_until(lambda: not open_temp_files(server), "free of temporary files")
    assert len(records(server)) == stored_before
