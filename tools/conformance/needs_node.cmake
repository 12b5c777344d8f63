# Run as the test that stands for the conformance tests when node is missing:
# it fails, so that the test command does not pass without the comparison.
message(FATAL_ERROR "node not found: the GraphQL conformance tests cannot run; install node (scripts/install-deps.sh) and configure again")
