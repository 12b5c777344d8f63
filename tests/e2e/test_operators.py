"""The operators' routes of the running server: /healthz, /readyz, /metrics,
and the access log that the configuration turns on."""

import json
import re
import secrets
import socket

import pytest
import requests
from prometheus_client.parser import text_string_to_metric_families

from helpers import COOKIE, REQUEST_GUARD_SECONDS, graphql, post_graphql

READY_BODY = {"status": "ready",
              "peers": {"database": {"ok": True}, "objectStore": {"ok": True}, "wiki": {"ok": True}}}


def get(server, path, **kwargs):
    return requests.get(server.url + path, timeout=REQUEST_GUARD_SECONDS, **kwargs)


def free_port():
    """A loopback port nobody listens on, for a peer that is down."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def metrics(server):
    """The server's metrics as Prometheus reads them: {(name, labels): value}
    and {family: type}."""
    answer = get(server, "/metrics")
    assert answer.status_code == 200
    assert answer.headers["Content-Type"] == "text/plain; version=0.0.4; charset=utf-8"
    samples, types = {}, {}
    for family in text_string_to_metric_families(answer.text):
        types[family.name] = family.type
        for sample in family.samples:
            samples[(sample.name, tuple(sorted(sample.labels.items())))] = sample.value
    return samples, types


def value(samples, name, **labels):
    return samples.get((name, tuple(sorted(labels.items()))), 0)


@pytest.mark.parametrize("path", ["/healthz", "/readyz"])
def test_health_answers_readers_without_a_login(server, path):
    answer = get(server, path)
    assert answer.status_code == 200
    assert answer.headers["Content-Type"] == "application/json"
    assert "Set-Cookie" not in answer.headers
    assert answer.json() == ({"status": "ok"} if path == "/healthz" else READY_BODY)
    assert requests.head(server.url + path, timeout=REQUEST_GUARD_SECONDS).status_code == 200
    refused = requests.post(server.url + path, data=b"x", timeout=REQUEST_GUARD_SECONDS)
    assert refused.status_code == 405
    assert refused.content == b"method not allowed\n"


def test_readyz_names_the_peer_that_is_down_without_its_address(start_server):
    port = free_port()
    wiki_url = f"http://127.0.0.1:{port}/w/api.php"
    own = start_server(config_changes={"wiki": {"url": wiki_url}})
    answer = get(own, "/readyz")
    assert answer.status_code == 503
    body = answer.json()
    assert body["status"] == "unready"
    assert body["peers"]["database"] == {"ok": True}
    assert body["peers"]["objectStore"] == {"ok": True}
    wiki = body["peers"]["wiki"]
    assert wiki["ok"] is False
    assert wiki["error"]
    config = json.load(open(own.folder + "/config.json", encoding="utf-8"))
    for secret in [wiki_url, str(port), config["space"]["host"], config["space"]["accessKey"],
                   config["space"]["secretKey"], config["database"]["host"] + ":" + str(config["database"]["port"])]:
        assert secret not in answer.text
    # The process still serves.
    assert get(own, "/healthz").status_code == 200


def test_metrics_parse_and_count_what_was_served(server):
    before, _ = metrics(server)
    graphql(server, "query Names { channels { name } }")
    graphql(server, "{ channels ")
    made_up = "/no-such-page-" + secrets.token_hex(4)
    assert get(server, made_up).status_code == 200
    assert requests.post(server.url + "/", timeout=REQUEST_GUARD_SECONDS).status_code == 405
    after, types = metrics(server)

    def grew(name, by, **labels):
        assert value(after, name, **labels) - value(before, name, **labels) == by, (name, labels)

    grew("taldex_http_requests_total", 2, route="/graphql", status="200")
    grew("taldex_http_requests_total", 1, route="/", status="200")
    grew("taldex_http_requests_total", 1, route="/", status="405")
    grew("taldex_http_requests_total", 1, route="/metrics", status="200")
    grew("taldex_graphql_operations_total", 1, type="query", outcome="data")
    grew("taldex_graphql_operations_total", 1, type="none", outcome="errors")
    grew("taldex_http_request_duration_seconds_count", 2, route="/graphql")
    assert value(after, "taldex_mongo_commands_total", command="find", outcome="ok") > \
        value(before, "taldex_mongo_commands_total", command="find", outcome="ok")
    assert value(after, "taldex_http_connections_open") >= 1
    assert value(after, "taldex_pool_threads", pool="http") > 0
    assert value(after, "taldex_uploads_in_flight") == 0
    assert [v for (name, _), v in after.items() if name == "taldex_build_info"] == [1]
    assert types["taldex_http_requests"] == "counter"
    assert types["taldex_http_request_duration_seconds"] == "histogram"
    assert types["taldex_mongo_command_duration_seconds"] == "histogram"
    assert types["taldex_pool_busy_threads"] == "gauge"
    assert types["taldex_background_jobs"] == "counter"
    assert not any(made_up in str(labels) for (_, labels) in after)


def test_the_access_log_is_off_by_default(server):
    graphql(server, "query Quiet { __typename }")
    assert get(server, "/healthz").status_code == 200
    assert " access: " not in server.log


def test_the_access_log_has_one_line_per_request_and_no_secrets(start_server, wiki_account):
    own = start_server(config_changes={"log": {"access": True}})
    user, password = wiki_account
    answer = post_graphql(own, "mutation LogIn($u: String!, $p: String!) { login(username: $u, password: $p) "
                               "{ user { id } } }", {"u": user, "p": password})
    user_id = answer.json()["data"]["login"]["user"]["id"]
    cookie = answer.cookies[COOKIE]
    secret_value = "value-" + secrets.token_hex(8)
    graphql(own, "query Find($n: String!) { channel(name: $n) { name } }", {"n": secret_value}, cookie=cookie)
    assert get(own, "/nowhere?token=" + secret_value).status_code == 200
    log = own.wait_for_log("access: GET /nowhere ")
    lines = [line for line in log.splitlines() if " access: " in line]

    def line(method, path, operation, user):
        return (r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d access: " + f"{method} {path} 200 " + r"\d+ \d+\.\d{3}ms " +
                f"op={operation} user={re.escape(user)}")

    # The login's own request ends logged in.
    assert re.fullmatch(line("POST", "/graphql", "LogIn", user_id), lines[0]), lines
    assert re.fullmatch(line("POST", "/graphql", "Find", user_id), lines[1]), lines
    assert re.fullmatch(line("GET", "/nowhere", "-", "-"), lines[2]), lines
    assert len(lines) == 3, lines
    for secret in [password, cookie, secret_value]:
        assert secret not in log
