"""The reader of the server's standard error goes away (a log collector
restarting): the server goes on serving and writing, its log lines are lost."""

import time

from helpers import graphql, stored_session, unique, wait_for_history


def test_the_server_outlives_the_reader_of_its_log(start_server):
    running = start_server(log_to_pipe=True)
    cookie = stored_session(running.db, "Reader", ["member", "channel.add"])
    running.process.stderr.close()

    # Every mutation writes a "Change:" line, to a pipe nobody reads any more.
    names = [unique(), unique()]
    for name in names:
        added = graphql(running, f'mutation {{ addChannel(input: {{name: "{name}"}}) {{ name }} }}', cookie=cookie)
        assert added == {"data": {"addChannel": {"name": name}}}
        records = wait_for_history(running, name, 1)
        assert running.alive(), f"the server exited with status {running.process.returncode}"
        assert [record["op"] for record in records] == ["add"]
    # The logger may write its line just after the record is stored: a guard
    # for that write, not a measure.
    time.sleep(0.5)

    assert running.alive(), f"the server exited with status {running.process.returncode}"
    listed = graphql(running, "{ channels { name } }")
    assert {n["name"] for n in listed["data"]["channels"]} >= set(names)
