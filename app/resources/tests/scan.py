"""The app's sources for the bundle's checks: (path, text) of every .cpp and
.h file under the given top folders, leaving out tests and resources."""
import os


def sources(root, tops):
    for top in tops:
        for dp, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in ("tests", "resources"))
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    path = os.path.join(dp, f)
                    with open(path, encoding="utf-8", errors="replace") as h:
                        yield os.path.relpath(path, root), h.read()
