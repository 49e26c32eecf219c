#!/usr/bin/env python3
# Judges a packed rule set against the rules of the answer it came from:
# judge_rules.py ours.json answer.json. Every rule keeps its own members
# ("Config" whole, name, switch, preset, object types, the linkage's week
# sections) and its "Type" in the table's spelling. Exit 0 when all hold,
# 1 (with the differences) when not, 2 when ours is not JSON.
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
    answer = json.load(f)["params"]["table"]

ALLOWED = {"Name", "Enable", "Type", "Config", "EventHandler", "PtzPresetId", "ObjectTypes", "TrackEnable"}
faults = []
if not isinstance(ours, list) or len(ours) != len(answer):
    faults.append("rule count: ours %s, answer %d" % (len(ours) if isinstance(ours, list) else "-", len(answer)))
else:
    for i, (o, a) in enumerate(zip(ours, answer)):
        def fault(what):
            faults.append("rule %d (%s): %s" % (i, a["Type"], what))
        extra = set(o) - ALLOWED
        if extra:
            fault("members beyond the rule's own: %s" % sorted(extra))
        expected_type = "TrafficYellowInRoute" if a["Type"].lower() == "trafficyellowplateinlane" else a["Type"]
        if o.get("Type", "").lower() != expected_type.lower() or o["Type"] == o["Type"].lower():
            fault("Type %r for %r" % (o.get("Type"), a["Type"]))
        if o.get("Config") != a["Config"]:
            fault("Config\n  ours:   %s\n  answer: %s" % (json.dumps(o.get("Config"), sort_keys=True),
                                                       json.dumps(a["Config"], sort_keys=True)))
        for key in ("Name", "Enable"):
            if o.get(key) != a[key]:
                fault("%s %r, answer %r" % (key, o.get(key), a[key]))
        if "PtzPresetId" in a and o.get("PtzPresetId") != a["PtzPresetId"]:
            fault("PtzPresetId %r" % o.get("PtzPresetId"))
        if "PtzPresetId" not in a and ("PtzPresetId" in o or "ObjectTypes" in o):
            fault("a rule without preset and object types writes them")
        if a.get("ObjectTypes"):
            if o.get("ObjectTypes") != a["ObjectTypes"]:
                fault("ObjectTypes %r" % o.get("ObjectTypes"))
        elif "ObjectTypes" in o:
            fault("ObjectTypes written for none")
        if "TrackEnable" in a and o.get("TrackEnable") != a["TrackEnable"]:
            fault("TrackEnable %r" % o.get("TrackEnable"))
        if o.get("EventHandler", {}).get("TimeSection") != a["EventHandler"]["TimeSection"]:
            fault("TimeSection %r" % o.get("EventHandler", {}).get("TimeSection"))
for f in faults:
    print(f)
sys.exit(1 if faults else 0)
