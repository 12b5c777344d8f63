"""The running server while its peers fail, each reached through a FaultyLink
(helpers.py) that stops it (as SIGSTOP would), kills it and brings it back:

- the database, under a steady load of reads: every request is answered (with
  errors while the database is away, never a 5xx), within the database's bound
  of 30 seconds; requests that need no database answer at once all along; and
  once the database is back the server serves again without a restart;
- the wiki: a login answers within the wiki's bound of 15 seconds.

The object store stopped during an upload is tried in test_upload.py. The
bounds are checked with generous guards, not measured: the seconds seen are
printed (run pytest with -s to read them).
"""

import os
import threading
import time

import requests

from helpers import REQUEST_GUARD_SECONDS, FaultyLink, graphql, messages, post_graphql, timed

# The bounds of README, each with a margin for a loaded machine: a guard.
DATABASE_GUARD_SECONDS = 30 + 15
WIKI_GUARD_SECONDS = 15 + 10
QUICK_GUARD_SECONDS = 10
BACK_GUARD_SECONDS = 60

READ = "{ channels { name } }"


class Load:
    """Threads that read channels in a loop, keeping every status they got."""

    def __init__(self, server, threads=4):
        self.server = server
        self.statuses = []
        self.stopping = threading.Event()
        self.threads = [threading.Thread(target=self._run, daemon=True) for _ in range(threads)]

    def _run(self):
        while not self.stopping.is_set():
            try:
                answer = requests.post(self.server.url + "/graphql", json={"query": READ},
                                       timeout=REQUEST_GUARD_SECONDS)
                self.statuses.append(answer.status_code)
            except requests.RequestException as exception:
                self.statuses.append(repr(exception))
            time.sleep(0.01)

    def __enter__(self):
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *exc):
        self.stopping.set()
        for thread in self.threads:
            thread.join(REQUEST_GUARD_SECONDS + 5)


def wait_until_served(server, text, guard):
    deadline = time.monotonic() + guard
    while True:
        answer = graphql(server, text)
        if not answer.get("errors"):
            return answer
        assert time.monotonic() < deadline, f"still failing after {guard} s: {answer}"
        time.sleep(0.2)


def test_a_stopped_or_killed_database_gives_errors_in_bound_and_the_server_serves_again(start_server):
    link = FaultyLink(os.environ.get("TALDEX_MONGO_HOST", "127.0.0.1"), os.environ["TALDEX_MONGO_PORT"])
    try:
        server = start_server(config_changes={"database": {"host": "127.0.0.1", "port": link.port}})
        assert graphql(server, READ) == {"data": {"channels": []}}
        with Load(server) as load:
            for failure in (link.stop, link.kill):
                failure()
                answer, seconds = timed(lambda: graphql(server, READ))
                print(f"database {failure.__name__}: read answered in {seconds:.1f} s")
                assert not isinstance(answer, Exception), answer
                assert messages(answer), answer
                assert seconds < DATABASE_GUARD_SECONDS, seconds
                quick, seconds = timed(lambda: graphql(server, "{ __typename }"))
                assert quick == {"data": {"__typename": "Query"}}, quick
                assert seconds < QUICK_GUARD_SECONDS, seconds
                link.resume()
                _, seconds = timed(lambda: wait_until_served(server, READ, BACK_GUARD_SECONDS))
                print(f"database back after {failure.__name__}: served again in {seconds:.1f} s")
        assert server.alive(), server.log
        assert load.statuses and all(status == 200 for status in load.statuses), sorted(set(map(str, load.statuses)))
    finally:
        link.close()


LOGIN = "mutation($u: String!, $p: String!) { login(username: $u, password: $p) { user { id } } }"


def test_a_hung_wiki_fails_a_login_within_its_bound(start_server, wiki_account):
    user, password = wiki_account
    wiki = os.environ["TALDEX_WIKI_URL"]
    host_port = wiki.split("//", 1)[1].split("/", 1)[0]
    host, port = host_port.rsplit(":", 1)
    link = FaultyLink(host, port)
    try:
        server = start_server(config_changes={"wiki": {"url": wiki.replace(host_port, f"127.0.0.1:{link.port}")}})
        link.stop()
        answer, seconds = timed(lambda: post_graphql(server, LOGIN, {"u": user, "p": password}).json())
        print(f"wiki stopped: login answered in {seconds:.1f} s")
        assert not isinstance(answer, Exception), answer
        assert messages(answer) and answer["data"] is None, answer
        assert seconds < WIKI_GUARD_SECONDS, seconds
        link.resume()
        answer = post_graphql(server, LOGIN, {"u": user, "p": password}).json()
        assert answer["data"]["login"]["user"]["id"] == user.split("@")[0], answer
    finally:
        link.close()
