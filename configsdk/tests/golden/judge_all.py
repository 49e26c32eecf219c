#!/usr/bin/env python3
# Compares pairs of JSON texts as values: judge_all.py pairs.txt, each line
# "ours.json expected.json". Prints every pair that differs (or whose ours is
# not JSON) and exits 1 when any did.
import json
import sys

failed = False
with open(sys.argv[1], encoding="utf-8") as pairs:
    for line in pairs:
        if not line.strip():
            continue
        ours_path, expected_path = line.split()
        with open(ours_path, encoding="utf-8") as f:
            text = f.read()
        with open(expected_path, encoding="utf-8") as f:
            expected = json.load(f)
        try:
            ours = json.loads(text)
        except ValueError as e:
            print(ours_path, "not JSON:", e, repr(text[:200]))
            failed = True
            continue
        if ours != expected:
            print(ours_path)
            print("  ours:    ", json.dumps(ours, sort_keys=True)[:2000])
            print("  expected:", json.dumps(expected, sort_keys=True)[:2000])
            failed = True
sys.exit(1 if failed else 0)
