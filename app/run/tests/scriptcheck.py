"""The judging helpers the run tests share: a skip with its reason (exit 77,
ctest's skip code) and a named check whose failures are kept for the end."""
import sys

SKIP = 77
failures = []


def skip(reason):
    print("skipped:", reason)
    sys.exit(SKIP)


def check(ok, what):
    print(("ok      " if ok else "FAILED  ") + what)
    if not ok:
        failures.append(what)
