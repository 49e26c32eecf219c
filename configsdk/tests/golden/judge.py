#!/usr/bin/env python3
# Compares two JSON texts as values: judge.py ours.json expected.json.
# Exit 0 when equal, 1 (with both printed) when not, 2 when ours is not JSON.
import json
import sys

with open(sys.argv[1], encoding="utf-8") as f:
    text = f.read()
try:
    ours = json.loads(text)
except ValueError as e:
    print("not JSON:", e, repr(text[:200]))
    sys.exit(2)
with open(sys.argv[2], encoding="utf-8") as f:
    expected = json.load(f)
if ours != expected:
    print("ours:    ", json.dumps(ours, sort_keys=True))
    print("expected:", json.dumps(expected, sort_keys=True))
    sys.exit(1)
