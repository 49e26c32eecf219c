#!/usr/bin/env python3
"""Every text key the app's code asks the strings lookup for has a text in
both string tables (English and Simplified Chinese).

The keys are found in the app's sources: the literal first argument of the
lookup (localized, DPLocalizedString) and of the helpers that hand their
argument on to it, and the key tables of the files that look keys up
through a variable (literals shaped like keys there, leaving out the
bundle's picture names).

    texts_test.py SOURCE_ROOT
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan import sources  # noqa: E402

LOOKUPS = ("localized", "DPLocalizedString")
KEY_SHAPE = re.compile(r"^(?:[A-Za-z]+(?:_[a-z0-9]+)+|\d+[SM])$")
LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')
ENTRY = re.compile(r'^\s*"((?:[^"\\]|\\.)*)"\s*=\s*"((?:[^"\\]|\\.)*)"\s*;', re.M)
FUNCTION = re.compile(r"\b(\w+)\s*\(([^()]*)\)\s*(?:const\s*)?(?:->[^{;]*)?\{")




def table(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    entries = ENTRY.findall(text)
    return {k: v for k, v in entries}


def picture_names(bundle):
    names = set()
    for f in os.listdir(bundle):
        stem = os.path.splitext(f)[0].replace("@2x", "")
        names.add(stem)
        names.add(re.sub(r"_[nhdsH]$", "", stem))
    return names


def wrappers(files):
    """Functions whose parameter goes straight to the lookup."""
    names = set()
    call = re.compile(r"\b(?:%s)\(\s*(\w+)\s*\)" % "|".join(LOOKUPS))
    for _, text in files:
        for m in call.finditer(text):
            param = m.group(1)
            heads = [h for h in FUNCTION.finditer(text, 0, m.start()) if re.search(r"\b%s\b" % param, h.group(2))]
            if heads and heads[-1].group(1) not in LOOKUPS:
                names.add(heads[-1].group(1))
    return names


def keys(root):
    files = list(sources(root, ("app",)))
    pictures = picture_names(os.path.join(root, "app/resources"))
    # A wrapper is found by its body, so a function of the same name
    # elsewhere (a program's own refuse("message")) may be taken for it: its
    # literals count only when they have a key's shape.
    wrapper_names = tuple(sorted(wrappers(files)))
    literal_call = re.compile(r"\b(?:%s)\(\s*\"([^\"]+)\"" % "|".join(LOOKUPS))
    wrapper_call = re.compile(r"\b(?:%s)\(\s*\"([^\"]+)\"" % "|".join(wrapper_names)) if wrapper_names else None
    variable_call = re.compile(r"\b(?:%s)\(\s*[^\")\s]" % "|".join(LOOKUPS))
    found = {}
    for path, text in files:
        for m in literal_call.finditer(text):
            found.setdefault(m.group(1), path)
        for m in wrapper_call.finditer(text) if wrapper_call else ():
            if KEY_SHAPE.match(m.group(1)):
                found.setdefault(m.group(1), path)
        if variable_call.search(text):
            for m in LITERAL.finditer(text):
                k = m.group(1)
                if KEY_SHAPE.match(k) and k not in pictures:
                    found.setdefault(k, path)
    return found


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    found = keys(root)
    tables = {lang: table(os.path.join(root, "app/resources", lang + ".lproj/Localizable.strings"))
              for lang in ("en", "zh-Hans")}
    failures = 0
    for lang, entries in tables.items():
        for key in sorted(found):
            if key not in entries:
                print(f"FAIL: {lang}: no text for {key!r} (asked for in {found[key]})")
                failures += 1
            elif not entries[key].strip() or entries[key] == key:
                print(f"FAIL: {lang}: the text of {key!r} is blank or the key itself")
                failures += 1
    if len(found) < 100:
        print(f"FAIL: only {len(found)} keys found in the sources: the scan lost them")
        failures += 1
    print(f"{len(found)} keys, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
