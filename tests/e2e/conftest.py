"""Fixtures for black-box tests of the running server (taldex-graphiql).

The server always listens on port 17000, so every test session that starts
one holds an exclusive flock on /tmp/taldex-17000.lock from the first start to
its end. Servers run one at a time, each in a temporary folder holding its
config.json, made from the local stack's configuration
($TALDEX_STACK_DIR/config.json) with a database of its own.

Fixtures:

``server``
    The shared server of the session, started at first use and kept running
    (its database is unique to the session and dropped at its end). Yields a
    ``RunningServer`` with ``url`` ("http://127.0.0.1:17000"), ``log`` (the
    server's log text so far, read anew on each access), ``db`` (a pymongo
    handle of its database) and ``wait_for_log(text)``.

``start_server``
    For a test that needs a server of its own (a seeded database, a changed
    configuration): ``start_server(prepare=None, config_changes=None,
    log_to_pipe=False)``.
    ``prepare(db)`` runs on the fresh database before the server starts;
    ``config_changes`` are merged into the configuration by section;
    ``log_to_pipe`` sends the server's standard error to ``process.stderr``,
    a pipe the test reads or closes, instead of the log file. The
    shared server is stopped first and comes back when next asked for; the
    test's own server is stopped and its database dropped when the test ends.

``wiki_account``
    The stack's wiki account as (user name, password).

``login``
    ``login(permissions)`` logs the wiki account in through the shared
    server, sets the user's permission list in the database and returns
    (user ID, session cookie).

Without the binary (TALDEX_SERVER_BIN) or the stack, tests are skipped on a
developer's machine and fail under the test command (TALDEX_REQUIRE_STACK) and
CI (CI set), where any skipped test fails the session (skip_rule.py).
"""

import copy
import fcntl
import json
import os
import secrets
import socket
import subprocess
import time

import pymongo
import pytest
import requests

from helpers import JSON_BODY, REQUEST_GUARD_SECONDS, unavailable

pytest_plugins = ["skip_rule"]

PORT = 17000
BASE_URL = f"http://127.0.0.1:{PORT}"
LOCK_PATH = "/tmp/taldex-17000.lock"
# Guards, not measures: start-up gives up on an unreachable database within
# 30 seconds, so a server that neither listens nor exits by then is broken.
START_GUARD_SECONDS = 60
LOG_GUARD_SECONDS = 20


def _stack_config():
    stack_dir = os.environ.get("TALDEX_STACK_DIR", "/tmp/taldex-stack")
    path = os.path.join(stack_dir, "config.json")
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError:
        unavailable(f"no stack configuration at {path}; run tools/stack/start.sh")


def _unique_database_name(prefix):
    return f"{prefix}_{secrets.token_hex(6)}"


class RunningServer:
    """One server process, its folder, log and database."""

    def __init__(self, process, folder, database):
        self.process = process
        self.folder = folder
        self.db = database
        self.url = BASE_URL
        self.log_path = os.path.join(folder, "server.log")

    @property
    def log(self):
        """The server's log text so far."""
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def wait_for_log(self, text, timeout=LOG_GUARD_SECONDS):
        """Waits until the log holds text (background work logs late); returns the log."""
        deadline = time.monotonic() + timeout
        while True:
            log = self.log
            if text in log:
                return log
            if time.monotonic() > deadline:
                raise AssertionError(f"{text!r} not in the server log:\n{log}")
            time.sleep(0.05)

    def alive(self):
        return self.process.poll() is None

    def stop(self):
        if self.alive():
            self.process.kill()
        self.process.wait()


def _listening():
    try:
        with socket.create_connection(("127.0.0.1", PORT), timeout=1):
            return True
    except OSError:
        return False


class ServerManager:
    """Starts and stops servers for one test session, under the port lock."""

    def __init__(self, binary, tmp_path_factory):
        self.binary = binary
        self.tmp_path_factory = tmp_path_factory
        self.base_config = _stack_config()
        database = self.base_config["database"]
        self.mongo = pymongo.MongoClient(
            host=database["host"], port=int(database["port"]), directConnection=True,
            serverSelectionTimeoutMS=10000)
        self.lock_file = None
        self.shared_server = None
        self.shared_database = _unique_database_name("e2e")

    def _lock(self):
        if self.lock_file is None:
            self.lock_file = open(LOCK_PATH, "a+")
            fcntl.flock(self.lock_file, fcntl.LOCK_EX)

    def launch(self, database_name, config_changes=None, log_to_pipe=False):
        self._lock()
        if _listening():
            raise AssertionError(f"port {PORT} is taken although this session holds {LOCK_PATH}")
        config = copy.deepcopy(self.base_config)
        config["database"]["db"] = database_name
        for section, values in (config_changes or {}).items():
            config.setdefault(section, {}).update(values)
        folder = str(self.tmp_path_factory.mktemp("server"))
        with open(os.path.join(folder, "config.json"), "w", encoding="utf-8") as f:
            json.dump(config, f, indent=2)
        with open(os.path.join(folder, "server.log"), "wb") as log:
            process = subprocess.Popen(
                [self.binary], cwd=folder, stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.PIPE if log_to_pipe else subprocess.STDOUT)
        running = RunningServer(process, folder, self.mongo[database_name])
        self._wait_listening(running)
        return running

    def _wait_listening(self, running):
        deadline = time.monotonic() + START_GUARD_SECONDS
        while not _listening():
            if not running.alive():
                raise AssertionError(
                    f"the server exited with status {running.process.returncode}:\n{running.log}")
            if time.monotonic() > deadline:
                running.stop()
                raise AssertionError(f"the server did not listen within {START_GUARD_SECONDS} s:\n{running.log}")
            time.sleep(0.05)

    def shared(self):
        if self.shared_server is None or not self.shared_server.alive():
            self.shared_server = self.launch(self.shared_database)
        return self.shared_server

    def stop_shared(self):
        if self.shared_server is not None:
            self.shared_server.stop()
            self.shared_server = None

    def close(self):
        self.stop_shared()
        self.mongo.drop_database(self.shared_database)
        self.mongo.close()
        if self.lock_file is not None:
            self.lock_file.close()  # releases the lock


@pytest.fixture(scope="session")
def _server_manager(tmp_path_factory):
    binary = os.environ.get("TALDEX_SERVER_BIN", "")
    if not binary or not os.access(binary, os.X_OK):
        unavailable("TALDEX_SERVER_BIN does not name the server binary; run the tests through CTest")
    manager = ServerManager(os.path.abspath(binary), tmp_path_factory)
    yield manager
    manager.close()


@pytest.fixture
def server(_server_manager):
    """The session's shared server (see the module's doc)."""
    running = _server_manager.shared()
    yield running
    if not running.alive():
        raise AssertionError(f"the server died during the test:\n{running.log}")


@pytest.fixture
def start_server(_server_manager):
    """A factory of servers of the test's own (see the module's doc)."""
    started = []

    def start(prepare=None, config_changes=None, log_to_pipe=False):
        _server_manager.stop_shared()
        for earlier in started:
            earlier[0].stop()
        name = _unique_database_name("e2e_own")
        if prepare is not None:
            prepare(_server_manager.mongo[name])
        running = _server_manager.launch(name, config_changes, log_to_pipe)
        started.append((running, name))
        return running

    yield start
    for running, name in started:
        running.stop()
        _server_manager.mongo.drop_database(name)


@pytest.fixture(scope="session")
def wiki_account():
    """The stack's wiki account (see the module's doc)."""
    user, password = os.environ.get("TALDEX_WIKI_USER", ""), os.environ.get("TALDEX_WIKI_PASSWORD", "")
    if not user or not password:
        unavailable("TALDEX_WIKI_USER and TALDEX_WIKI_PASSWORD not set; source the stack's env.sh")
    return user, password


@pytest.fixture
def login(server, wiki_account):
    """Logs the wiki account in with the given permissions (see the module's doc)."""
    user, password = wiki_account

    def log_in(permissions):
        answer = requests.post(
            server.url + "/graphql", timeout=REQUEST_GUARD_SECONDS, headers=JSON_BODY,
            data=json.dumps({"query": "mutation($u: String!, $p: String!) { login(username: $u, password: $p) "
                                      "{ user { id } } }", "variables": {"u": user, "p": password}}))
        body = answer.json()
        assert "errors" not in body, body
        user_id = body["data"]["login"]["user"]["id"]
        server.db["core.users"].update_one({"_id": user_id}, {"$set": {"permissions": permissions}})
        return user_id, answer.cookies["orvane_session"]

    return log_in
