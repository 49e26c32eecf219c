"""The run script on a built tree: `bash scripts/run` with the tree as
TALVO_BUILD, judged from outside: the transcript, the screen picture (size
from the PNG header, colours decoded by ffmpeg and counted with numpy), the
device table by the sqlite3 shell, the settings by plistlib, the demo
device's process and port after the run, a second run against a held port,
and the console at a terminal (script of util-linux).

    python3 run_test.py SOURCE_DIR BUILD_DIR      exit 77: skipped"""
import base64
import os
import plistlib
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scriptcheck import check, failures, run_bounded, skip  # noqa: E402

PORT = 37777
source, build = sys.argv[1], sys.argv[2]


def loopback():
    try:
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
        return True
    except OSError:
        return False


def this_runs_device(pid, out):
    """Whether process pid is still the device this run started: its command
    line names the run's output folder. A loaded machine hands a freed number
    to a new process within seconds (the numbers wrap at 32768)."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            args = f.read().split(b"\0")
    except OSError:
        return False
    return os.path.join(out, "push").encode() in args


def port_free():
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", PORT))
            return True
        except OSError:
            return False


def run(out, extra_env=None, **kwargs):
    # The tested tree may be a sanitizer build on a loaded machine, whose
    # engine passes over pictures it decodes too late: any number may be
    # left out, every one shown must still be the clip's, in order.
    env = dict(os.environ, TALVO_BUILD=build, TZ="UTC", TALVO_RUN_LATE_PICTURES="any")
    env.update(extra_env or {})
    # The first run makes the demo clips (up to 120 s of ffmpeg) and the
    # default scenario waits for pictures up to 30 s three times.
    return run_bounded(["bash", os.path.join(source, "scripts/run"), "--lang", "keys", "--out", out],
                       env=env, text=True, timeout=300, **kwargs)


def unarchive(path):
    """The root of a settings file: the Base64 text of a keyed archive."""
    with open(path, "rb") as f:
        archive = plistlib.loads(base64.b64decode(f.read()))
    objects = archive["$objects"]

    def value(ref):
        obj = objects[ref.data] if isinstance(ref, plistlib.UID) else ref
        if isinstance(obj, dict) and "NS.keys" in obj:
            return {value(k): value(v) for k, v in zip(obj["NS.keys"], obj["NS.objects"])}
        if isinstance(obj, dict) and "NS.objects" in obj:
            return [value(v) for v in obj["NS.objects"]]
        if isinstance(obj, dict) and "NS.string" in obj:
            return obj["NS.string"]
        return obj

    return value(archive["$top"]["root"])


def picture(path):
    """(width, height, distinct colours) of a PNG."""
    import numpy
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return (0, 0, 0)
    width, height = struct.unpack(">II", head[16:24])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    rgb = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(height * width, 3).astype(numpy.uint32)
    return (width, height, len(numpy.unique((rgb[:, 0] << 16) | (rgb[:, 1] << 8) | rgb[:, 2])))


if not loopback():
    skip("no loopback interface")
for tool in ("sqlite3", "ffmpeg", "script"):
    if not shutil.which(tool):
        skip(tool + " is not installed (scripts/setup installs it)")
try:
    import numpy  # noqa: F401
except ImportError:
    skip("python3-numpy is not installed (scripts/setup installs it)")
for program in ("app/run/talvo-app", "tools/demo-device/demo-device"):
    if not os.access(os.path.join(build, program), os.X_OK):
        print("FAILED  " + program + " is not built in " + build)
        sys.exit(1)
if not port_free():
    print("FAILED  port %d on 127.0.0.1 is held by another program before the test" % PORT)
    sys.exit(1)

tmp = tempfile.mkdtemp(prefix="talvo-run-test-")
try:
    # The default script without a terminal.
    out = os.path.join(tmp, "first")
    r = run(out, stdin=subprocess.DEVNULL)
    lines = r.stdout.strip().splitlines()
    check(r.returncode == 0, "exit 0 (got %d; %s)" % (r.returncode, r.stderr.strip()[-500:]))
    check(bool(lines) and lines[-1] == "output: " + out, "the last line names the output folder")
    console = open(os.path.join(out, "console.txt")).read() if os.path.exists(os.path.join(out, "console.txt")) else ""
    check("mian_menu_camera" in console, "console.txt holds the mode chooser's dump")
    check("fun_preview" in console and "menu_body_livepreview_n" in console, "console.txt holds the drawer's dump")
    check("error:" not in console, "no command failed")
    png = os.path.join(out, "screen-01.png")
    size = picture(png) if os.path.exists(png) else (0, 0, 0)
    check(size[:2] == (640, 1136), "screen-01.png is 640x1136 (got %dx%d)" % size[:2])
    check(size[2] > 1, "screen-01.png is not one colour (%d colours)" % size[2])
    # The live pictures: window 0 played the demo device's channel 1, its
    # pictures are bit-exact with ffmpeg's decode of the clip and its cell
    # shows one of them (the run checks both with ffmpeg).
    check(os.path.exists(os.path.join(out, "cells", "cell-00.png")), "cells/cell-00.png holds window 0's picture")
    digest = open(os.path.join(out, "window0.md5")).read().split() if os.path.exists(os.path.join(out, "window0.md5")) else []
    check(len(digest) == 53, "window0.md5 holds 50 picture MD5s (got %d words)" % len(digest))
    check(re.search(r"frames: window 0's 50 pictures equal", r.stdout) is not None, "the pictures equal the clip's")
    # Fast playback: window 0 replayed the demo device's recording of what
    # it streamed (the sub-stream clip), bit-exact with ffmpeg's decode.
    replay = os.path.join(out, "replay.md5")
    digest = open(replay).read().split() if os.path.exists(replay) else []
    check(len(digest) == 53, "replay.md5 holds 50 picture MD5s (got %d words)" % len(digest))
    check(re.search(r"frames: fast playback's 50 pictures equal (pictures of )?demo-sub-320x180.h264", r.stdout)
          is not None, "the fast playback's pictures equal the sub-stream clip's")
    check(os.path.exists(os.path.join(out, "screen-03.png")), "screen-03.png shows the fast playback")
    check(re.search(r"frames: cell-00.png is picture \d+ of demo-sub-320x180.h264", r.stdout) is not None,
          "the cell shows a picture of the sub-stream clip")
    db = os.path.join(out, "home/Library/Support/Devices.sqlite3")
    rows = subprocess.run(["sqlite3", db, "select NAME, IP, PORT, USER, PASSWORD from DEVICES"],
                          capture_output=True, text=True).stdout.strip()
    check(rows == "Demo|127.0.0.1|37777|guest|", "the device table holds the demo account (got %r)" % rows)
    support = os.path.join(out, "home/Library/Support")
    try:
        first, second = unarchive(os.path.join(support, "configFile1")), unarchive(os.path.join(support, "configFile2"))
    except Exception as e:  # a file missing or not a keyed archive
        first, second = [], {}
        check(False, "the settings files decode: %s" % e)
    check(bool(first) and first[0] is True, "bDemoAdded is set (first settings file %r)" % (first,))
    check(second.get("splashShow") is True, "bSplashShow is set")
    check(second.get("currentControllerIndex") == 1, "the mode is camera mode (1)")
    pid = int(open(os.path.join(out, "demo-device.pid")).read())
    check(not this_runs_device(pid, out), "the demo device's process %d is gone" % pid)
    check(port_free(), "port %d is free after the run" % PORT)

    # A second run while the port is held fails at once, naming the port.
    with socket.socket() as held:
        held.bind(("127.0.0.1", PORT))
        held.listen()
        began = time.monotonic()
        r = run(os.path.join(tmp, "held"), stdin=subprocess.DEVNULL)
        took = time.monotonic() - began
    check(r.returncode != 0, "a run against a held port fails")
    check(str(PORT) in r.stderr and "in use" in r.stderr, "its message names the port (%r)" % r.stderr[-300:])
    # The message above tells the port check from the start-up wait; the time
    # only catches a run that hangs (a loaded machine copies the bundle slowly).
    check(took < 60, "it fails without waiting (%.1f s)" % took)

    # A command that fails makes the run fail with the console's error lines.
    bad = os.path.join(tmp, "bad.script")
    with open(bad, "w") as f:
        f.write("screen\ntap nothing-here\nquit\n")
    env = dict(os.environ, TALVO_BUILD=build, TZ="UTC")
    r = run_bounded(["bash", os.path.join(source, "scripts/run"), "--out", os.path.join(tmp, "bad"), "--script", bad],
                    env=env, stdin=subprocess.DEVNULL, text=True, timeout=120)
    check(r.returncode != 0, "a failed command fails the run")
    check("error:" in r.stderr and "nothing-here" in r.stderr, "the console's error line is repeated (%r)" % r.stderr[-300:])
    check(r.stdout.strip().splitlines()[-1:] == ["output: " + os.path.join(tmp, "bad")], "it still names the output folder")

    # The README's example script under --script: it opens the demo device's
    # first channel and waits in real time for its pictures; a wait-for that
    # runs out after it fails the run and names the command.
    readme = open(os.path.join(source, "README.md")).read()
    example = re.search(r"\(`bash scripts/run --script first\.script`\):\n\n((?:    .*\n)+)", readme)
    check(example is not None, "the README's run section holds the example script")
    waits = os.path.join(tmp, "first.script")
    # The example waits up to 30 s; a process's first window builds its
    # renderer before the play starts, which took 25 s under full load:
    # this copy waits up to 120 s (what it judges is the wait, not its bound).
    lines = [line[4:] for line in (example.group(1) if example else "").splitlines()]
    check("wait-pictures 25 30 0" in lines, "the README's example waits for window 0's pictures")
    lines = ["wait-pictures 25 120 0" if line == "wait-pictures 25 30 0" else line for line in lines]
    with open(waits, "w") as f:
        f.write("".join(line + "\n" for line in lines))
        f.write('wait-for "no such text" 1\nquit\n')
    r = run_bounded(["bash", os.path.join(source, "scripts/run"), "--out", os.path.join(tmp, "waits"), "--script",
                     waits], env=env, stdin=subprocess.DEVNULL, text=True, timeout=300)
    check(re.search(r"> wait-pictures 25 120 0\nwindow 0 decoded 25 pictures in", r.stdout) is not None,
          "wait-pictures under --script waits for window 0's pictures (%r)" % r.stdout[-600:])
    check(os.path.exists(os.path.join(tmp, "waits", "first.png")), "the example's picture is written")
    check(r.returncode == 1, "the wait-for that ran out fails the run (got %d)" % r.returncode)
    check('error: wait-for "no such text" 1: the screen did not show it within 1 s' in r.stderr,
          "the error names the command (%r)" % r.stderr[-300:])

    # At a terminal the console shows the screen first and reads what is typed.
    command = "bash %s --lang keys --out %s" % (os.path.join(source, "scripts/run"), os.path.join(tmp, "terminal"))
    r = run_bounded(["script", "-qec", command, "/dev/null"], input="screen\nquit\n", env=env, text=True,
                    timeout=120)
    check(r.returncode == 0, "the terminal run ends with 0 (got %d)" % r.returncode)
    check(re.search(r"> screen\r?\nwindow level=0", r.stdout) is not None, "screen typed at the terminal prints a dump")
    check(port_free(), "port %d is free after the terminal run" % PORT)
finally:
    shutil.rmtree(tmp, ignore_errors=True)

if failures:
    sys.exit(1)
