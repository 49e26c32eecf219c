"""Reads and writes the settings files: one line of Base64 text of a keyed
archive (a binary property list). Used by the settings tests as the outside
judge.

  read FILE          prints the root as JSON: [kind, value] per leaf
  write FILE JSON    writes JSON's root (strings starting "str:" become
                     NS.string objects, other strings inline)
"""
import base64
import json
import plistlib
import sys


def resolve(objects, ref):
    obj = objects[ref.data] if isinstance(ref, plistlib.UID) else ref
    if isinstance(obj, dict) and "$class" in obj:
        name = objects[obj["$class"].data]["$classname"]
        if name in ("NSArray", "NSMutableArray"):
            return [resolve(objects, r) for r in obj["NS.objects"]]
        if name in ("NSDictionary", "NSMutableDictionary"):
            keys = [resolve(objects, k)[1] for k in obj["NS.keys"]]
            return {k: resolve(objects, v) for k, v in zip(keys, obj["NS.objects"])}
        if name in ("NSString", "NSMutableString"):
            return ["str", obj["NS.string"]]
        raise ValueError(name)
    if isinstance(obj, bool):
        return ["bool", obj]
    if isinstance(obj, int):
        return ["int", obj]
    if isinstance(obj, str):
        return ["str", obj]
    raise ValueError(repr(obj))


def read(path):
    text = open(path, "rb").read()
    assert b"\n" not in text and b"\r" not in text
    archive = plistlib.loads(base64.b64decode(text, validate=True), fmt=plistlib.FMT_BINARY)
    assert archive["$archiver"] == "NSKeyedArchiver"
    objects = archive["$objects"]
    print(json.dumps(resolve(objects, archive["$top"]["root"]), sort_keys=False))


def write(path, root):
    objects = ["$null"]
    classes = {}

    def cls(name, chain):
        if name not in classes:
            objects.append({"$classname": name, "$classes": chain})
            classes[name] = len(objects) - 1
        return plistlib.UID(classes[name])

    def add(value):
        if isinstance(value, str) and value.startswith("str:"):
            objects.append(None)
            at = len(objects) - 1
            objects[at] = {"NS.string": value[4:], "$class": cls("NSMutableString", ["NSMutableString", "NSString", "NSObject"])}
            return plistlib.UID(at)
        if isinstance(value, list):
            objects.append(None)
            at = len(objects) - 1
            refs = [add(v) for v in value]
            objects[at] = {"NS.objects": refs, "$class": cls("NSArray", ["NSArray", "NSObject"])}
            return plistlib.UID(at)
        if isinstance(value, dict):
            objects.append(None)
            at = len(objects) - 1
            keys = [add(k) for k in value]
            refs = [add(v) for v in value.values()]
            objects[at] = {"NS.keys": keys, "NS.objects": refs,
                           "$class": cls("NSDictionary", ["NSDictionary", "NSObject"])}
            return plistlib.UID(at)
        objects.append(value)
        return plistlib.UID(len(objects) - 1)

    top = add(root)
    archive = {"$archiver": "NSKeyedArchiver", "$version": 100000, "$top": {"root": top}, "$objects": objects}
    data = plistlib.dumps(archive, fmt=plistlib.FMT_BINARY)
    open(path, "wb").write(base64.b64encode(data))


if __name__ == "__main__":
    if sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        write(sys.argv[2], json.loads(sys.argv[3]))
