"""Fails (status 1, naming them) when a CTest run left tests skipped or not
run: reads the JUnit report that `ctest --output-junit FILE` wrote.

    python3 scripts/check_skipped.py build/test/ctest-junit.xml
"""

import sys
import xml.etree.ElementTree as ElementTree


def skipped_tests(path):
    """The names of the report's tests that did not run to a verdict."""
    root = ElementTree.parse(path).getroot()
    return [case.get("name", "?") for case in root.iter("testcase")
            if case.find("skipped") is not None or case.get("status") in ("notrun", "disabled")]


def main(argv):
    if len(argv) != 2:
        print("usage: check_skipped.py JUNIT_FILE", file=sys.stderr)
        return 2
    skipped = skipped_tests(argv[1])
    if skipped:
        print(f"test: {len(skipped)} test(s) skipped or not run, which fails the test command:", file=sys.stderr)
        for name in skipped:
            print(f"  {name}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
