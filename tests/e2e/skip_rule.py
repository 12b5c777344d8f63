"""A pytest plugin: under the test command and CI (see helpers.stack_required)
no test passes by skipping; one skipped test fails the whole session."""

from helpers import stack_required


def _skipped(session):
    reporter = session.config.pluginmanager.get_plugin("terminalreporter")
    return reporter.stats.get("skipped", []) if reporter is not None else []


def pytest_terminal_summary(terminalreporter):
    if stack_required() and terminalreporter.stats.get("skipped"):
        terminalreporter.write_line(
            f"{len(terminalreporter.stats['skipped'])} test(s) skipped: a failure under the test command and CI")


def pytest_sessionfinish(session, exitstatus):
    if stack_required() and _skipped(session) and exitstatus == 0:
        session.exitstatus = 1
