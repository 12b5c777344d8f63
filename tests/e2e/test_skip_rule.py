"""The rule that no test passes by skipping under the test command and CI: the
pytest plugin (skip_rule.py) and the check of CTest's report
(scripts/check_skipped.py). Neither needs the server."""

import os
import subprocess
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "scripts"))

import check_skipped  # noqa: E402

SKIPPING_TEST = "import pytest\n\ndef test_passes():\n    pass\n\ndef test_skips():\n    pytest.skip('no peer')\n"
PASSING_TEST = "def test_passes():\n    pass\n"


def run_pytest(folder, source, environment):
    path = folder / "test_sample.py"
    path.write_text(source)
    env = {key: value for key, value in os.environ.items() if key not in ("CI", "TALDEX_REQUIRE_STACK")}
    env.update(environment, PYTHONPATH=HERE, PYTHONDONTWRITEBYTECODE="1")
    return subprocess.run([sys.executable, "-m", "pytest", "-p", "skip_rule", "-p", "no:cacheprovider", "-q",
                           str(path)], cwd=folder, env=env, capture_output=True, text=True, timeout=120)


@pytest.mark.parametrize("source, environment, status", [
    pytest.param(SKIPPING_TEST, {"TALDEX_REQUIRE_STACK": "1"}, 1, id="a skip fails under the test command"),
    pytest.param(SKIPPING_TEST, {"CI": "true"}, 1, id="a skip fails under CI"),
    pytest.param(SKIPPING_TEST, {}, 0, id="a skip is a skip on a developer's run"),
    pytest.param(PASSING_TEST, {"TALDEX_REQUIRE_STACK": "1"}, 0, id="no skip passes under the test command"),
])
def test_pytest_sessions_fail_on_skips_where_the_stack_is_required(tmp_path, source, environment, status):
    done = run_pytest(tmp_path, source, environment)
    assert done.returncode == status, done.stdout + done.stderr


def junit(*cases):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<testsuite name="(empty)" tests="2">\n'
            + "".join(cases) + "</testsuite>\n")


PASSED = '<testcase name="A.Passes" classname="A.Passes" time="0.1" status="run"/>\n'
SKIPPED = ('<testcase name="B.Skips" classname="B.Skips" time="0.1" status="notrun">'
           '<skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/></testcase>\n')
DISABLED = '<testcase name="C.Off" classname="C.Off" time="0" status="disabled"><skipped message="Disabled"/></testcase>\n'
FAILED = ('<testcase name="D.Fails" classname="D.Fails" time="0.1" status="fail">'
          '<failure message="Failed"/></testcase>\n')


@pytest.mark.parametrize("report, skipped", [
    pytest.param(junit(PASSED), [], id="all ran"),
    pytest.param(junit(PASSED, SKIPPED), ["B.Skips"], id="a skipped test"),
    pytest.param(junit(DISABLED, PASSED), ["C.Off"], id="a disabled test"),
    pytest.param(junit(FAILED), [], id="a failure is ctest's own verdict"),
])
def test_the_ctest_report_check_names_every_test_that_did_not_run(tmp_path, report, skipped):
    path = tmp_path / "junit.xml"
    path.write_text(report)
    assert check_skipped.skipped_tests(str(path)) == skipped
    assert check_skipped.main(["check_skipped.py", str(path)]) == (1 if skipped else 0)
