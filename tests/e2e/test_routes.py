"""The HTTP routes of the running server: the explorer page and the layer's own answers."""

import re
import socket

import pytest
import requests

PAGE_PATHS = ["/", "/anything", "/graphql/", "/upload/", "/a/b/c?x=1", "/%C3%A9t%C3%A9"]
OTHER_METHODS = ["POST", "PUT", "DELETE", "PATCH", "OPTIONS"]


def raw_exchange(request_bytes, read_until_close=True):
    """Sends bytes on a fresh connection; returns what the server sent back."""
    with socket.create_connection(("127.0.0.1", 17000), timeout=20) as conn:
        conn.sendall(request_bytes)
        chunks = []
        while True:
            data = conn.recv(65536)
            if not data:
                break
            chunks.append(data)
            if not read_until_close:
                break
        return b"".join(chunks)


@pytest.mark.parametrize("path", PAGE_PATHS)
def test_get_on_any_path_serves_the_explorer_page(server, path):
    answer = requests.get(server.url + path, timeout=20)
    assert answer.status_code == 200
    assert answer.headers["Content-Type"] == "text/html; charset=utf-8"
    page = answer.text
    assert '<div id="graphiql">Loading...</div>' in page
    assert 'fetch("/graphql"' in page
    assert 'credentials: "include"' in page
    assert "JSON.parse(responseBody)" in page


def test_explorer_page_loads_pinned_packages_from_the_cdn(server):
    page = requests.get(server.url + "/", timeout=20).text
    urls = re.findall(r'(?:src|href)="(https://[^"]+)"', page)
    assets = {re.sub(r"^https://cdn\.jsdelivr\.net/npm/", "", url) for url in urls}
    assert assets == {
        "graphiql@0.10.2/graphiql.css",
        "graphiql@0.10.2/graphiql.min.js",
        "react@15.5.4/dist/react.min.js",
        "react-dom@15.5.4/dist/react-dom.min.js",
        "whatwg-fetch@1.1.0/fetch.js",
    }


@pytest.mark.parametrize("method", OTHER_METHODS)
@pytest.mark.parametrize("path", ["/", "/anything"])
def test_other_methods_on_the_page_get_405(server, method, path):
    answer = requests.request(method, server.url + path, data=b"x=1", timeout=20)
    assert answer.status_code == 405
    assert answer.headers["Content-Type"] == "text/plain; charset=utf-8"
    assert answer.content == b"method not allowed\n"


def test_head_on_the_page_gets_405_without_a_body(server):
    answer = requests.head(server.url + "/", timeout=20)
    assert answer.status_code == 405
    assert answer.headers["Content-Length"] == "19"
    assert answer.content == b""


@pytest.mark.parametrize("garbage", [
    b"hello\r\n\r\n",
    b"GET / HTTP/1.1\r\n\r\n",  # HTTP/1.1 without Host
    b"GET / HTTP/1.1\r\nHost: x\r\nbroken header line\r\n\r\n",
    b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n",  # a TLS hello on the plain port
])
def test_malformed_http_gets_400_and_the_server_goes_on(server, garbage):
    answer = raw_exchange(garbage)
    assert answer.startswith(b"HTTP/1.1 400 Bad Request\r\n")
    assert answer.endswith(b"\r\n\r\n400 Bad Request\n")
    assert requests.get(server.url + "/", timeout=20).status_code == 200


def test_requests_share_one_kept_alive_connection(server):
    request = b"GET /one HTTP/1.1\r\nHost: x\r\n\r\nHEAD / HTTP/1.1\r\nHost: x\r\n\r\n" \
              b"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc"
    answer = raw_exchange(request)
    statuses = re.findall(rb"HTTP/1\.1 (\d{3}) ", answer)
    assert statuses == [b"200", b"405", b"405"]
    assert answer.endswith(b"method not allowed\n")


def test_oversized_header_gets_431(server):
    answer = raw_exchange(b"GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + b"a" * 20000 + b"\r\n\r\n")
    assert answer.startswith(b"HTTP/1.1 431 ")


def test_start_up_logs_no_failure(server):
    assert "Failed" not in server.log
