#!/usr/bin/env python3
"""The bundle's pictures against the code that loads them.

  - every picture name the app's code loads is in the bundle (a name's file
    is NAME.png or NAME@2x.png);
  - every row of the picture tables (app/resources/run/icons.tsv and
    pages.tsv) has its files in the bundle;
  - no picture is a single flat colour, except the table's backgrounds;
  - the pictures of one control's states (_n beside _h, _H, _d, _s) differ.

The names are found in the sources of app/ and components/: literals ending
in .png and literals shaped like a picture name with a state (name_n, ...),
in files that load pictures; a literal appended to another (base + "_n") is a
piece, not a name, and the palette's colour names (colour_...) name colours.

    pictures_test.py SOURCE_ROOT
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scan import sources  # noqa: E402

import cv2

# Pictures the code asks for where an absent file is what it expects (none:
# an absent help cover, say, still covers the screen, invisibly).
ABSENT_ON_PURPOSE = set()
NAME = re.compile(r'(?<!\+ )"([A-Za-z0-9][A-Za-z0-9 ]*(?:_[A-Za-z0-9]+)+(?:@2x)?(?:\.png)?)"')
STATES = ("h", "H", "d", "s")




def loaded_names(root):
    names = {}
    for path, text in sources(root, ("app", "components")):
        if "Image" not in text:
            continue
        for m in NAME.finditer(text):
            literal = m.group(1)
            stem = literal[:-4] if literal.endswith(".png") else literal
            stem = stem.replace("@2x", "")
            if stem.startswith(("colour_", "colcour_")):
                continue
            if literal.endswith(".png") or re.search(r"_[nhdsH]$", stem):
                names.setdefault(stem, path)
    return names


def table_rows(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.lstrip().startswith("#") or not line.split():
                continue
            name, states, scale, _, icon = line.split()[:5]
            for s in states:
                suffix = "" if s == "-" else "_" + s
                rows.append((f"{name}{suffix}{'@2x' if scale == '2' else ''}.png", icon))
    return rows


def page_rows(path):
    """The whole pictures of the page table (tab-separated, the file name first)."""
    with open(path, encoding="utf-8") as f:
        return [(line.split("\t")[0], line.split("\t")[3]) for line in f
                if line.strip() and not line.lstrip().startswith("#")]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    bundle = os.path.join(root, "app/resources")
    files = {f for f in os.listdir(bundle) if f.endswith(".png")}
    failures = []

    names = loaded_names(root)
    for name, where in sorted(names.items()):
        if name in ABSENT_ON_PURPOSE:
            continue
        if f"{name}.png" not in files and f"{name}@2x.png" not in files and f"{name}@3x.png" not in files:
            failures.append(f"{name}: loaded in {where}, not in the bundle")
    if len(names) < 200:
        failures.append(f"only {len(names)} picture names found in the sources: the scan lost them")

    rows = table_rows(os.path.join(bundle, "run/icons.tsv"))
    backgrounds = {file for file, icon in rows if icon == "-"}
    rows += page_rows(os.path.join(bundle, "run/pages.tsv"))
    for file, _ in rows:
        if file not in files:
            failures.append(f"{file}: a row of the picture table, not in the bundle (run scripts/icons)")

    pixels = {}
    for file in sorted(files):
        image = cv2.imread(os.path.join(bundle, file), cv2.IMREAD_UNCHANGED)
        if image is None:
            failures.append(f"{file}: not a picture cv2 reads")
            continue
        if image.ndim == 2:
            image = image[:, :, None]
        pixels[file] = image
        if file in backgrounds:
            continue
        flat = image.reshape(-1, image.shape[2])
        if (flat == flat[0]).all():
            failures.append(f"{file}: a single flat colour")

    for file, image in pixels.items():
        m = re.match(r"(.*)_n((?:@2x)?\.png)$", file)
        if not m:
            continue
        for s in STATES:
            other = f"{m.group(1)}_{s}{m.group(2)}"
            if other in pixels and pixels[other].shape == image.shape and (pixels[other] == image).all():
                failures.append(f"{file} and {other}: the same picture for two states")

    for f in failures:
        print("FAIL:", f)
    print(f"{len(names)} names loaded, {len(files)} pictures, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
