"""A person's journey through the app on a built tree, judged from outside:
the live page takes a snapshot, the Devices page adds a device by its
address, its remote configuration changes the main stream's frame rate and
saves it, and Local files shows the snapshot just taken. The demo device
writes its stored configurations when it stops; python's json module reads
the frame rate there. Every visited page's screen dump is checked for raw
string keys (texts shown as their keys), and a screen picture of each step
is kept in the output folder (JOURNEY_OUT, or a folder under the build).

    python3 journey_test.py SOURCE_DIR BUILD_DIR      exit 77: skipped"""
import json
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scriptcheck import check, failures, free_port, raw_keys, run_programs, write_steps  # noqa: E402

source, build = sys.argv[1], sys.argv[2]


# The journey's own demo device, on a port of its own: the app's stored
# demo entry points there (the bundle's defaults), and the device a person
# adds is the same one, by its address.
PORT = free_port()


# The pages the journey visits, by the step that shows them: each dump that
# follows a "screen" command after its picture.
STEPS = [
    ("01-live", ["tap image:splashscreen_body_skip_n", "tap image:door_mainmenu_camera_n", "tap 160,300",
                 "tap image:livepreview_body_openvideo_n[0]", "row 1/0", "row 1/1", "tap 160,300",
                 "wait-pictures 10 90"]),
    ("02-snapshot", ["tap image:livepreview_softkey_snapshot_n.png", "advance 2"]),
    ("03-devices", ["tap image:common_nav_menu_n", "row 0/2 in key:fun_more", "advance 1"]),
    ("04-add-device", ["tap image:common_nav_add_n"]),
    ("05-add-device-filled", ["tap #701", "type Gate", "tap #702", "type 127.0.0.1",
                              "tap #703", "type \"\b\b\b\b\b\b" + str(PORT) + "\"",
                              "tap #704", "type \"" + "\b" * 20 + "guest\"",
                              "tap #705", "type vomar"]),
    ("06-devices-added", ["tap image:common_nav_save_n", "advance 3"]),
    ("07-device-sheet", ["row 0/1"]),
    ("08-remote-config", ["alert 0", "advance 3"]),
    ("09-channel-list", ["tap key:remote_type_camera_stream", "advance 3"]),
    ("10-stream-settings", ["row 0/0", "advance 3"]),
    ("11-frame-rate", ["tap 110,180", "tap key:remote_chn_frame_rate", "tap \"12\"", "advance 1"]),
    ("12-saved", ["tap image:common_nav_save_n", "advance 3"]),
    ("13-local-files", ["back", "back", "tap image:common_nav_menu_n", "row 0/3 in key:fun_more",
                        "advance 1"]),
    ("14-snapshot-opened", ["row 0/0", "advance 1"]),
]

app, demo = run_programs(build)

out = os.environ.get("JOURNEY_OUT") or os.path.join(build, "journey")
shutil.rmtree(out, ignore_errors=True)
for folder in ("clips", "device-config", "home", "pictures"):
    os.makedirs(os.path.join(out, folder))
shutil.copytree(os.path.join(source, "app/resources"), os.path.join(out, "App.app"))
defaults_path = os.path.join(out, "App.app", "Defaults.plist")
with open(defaults_path, "rb") as f:
    defaults = plistlib.load(f)
defaults["DemoDevicePort"] = PORT if isinstance(defaults.get("DemoDevicePort"), int) else str(PORT)
with open(defaults_path, "wb") as f:
    plistlib.dump(defaults, f)
script = os.path.join(out, "journey.script")
write_steps(script, STEPS, "pictures/")

env = dict(os.environ, TZ="UTC")
device = subprocess.Popen([demo, "--bind", "127.0.0.1", "--port", str(PORT), "--user", "guest", "--password", "vomar",
                           "--channels", "4", "--clips", os.path.join(out, "clips"),
                           "--remote-config", os.path.join(out, "device-config")],
                          stdout=open(os.path.join(out, "demo-device.txt"), "w"), stderr=subprocess.STDOUT,
                          stdin=subprocess.DEVNULL, env=env)
try:
    began = time.monotonic()
    while "listening on" not in open(os.path.join(out, "demo-device.txt")).read():
        if device.poll() is not None or time.monotonic() - began > 150:
            print(open(os.path.join(out, "demo-device.txt")).read())
            print("FAILED  the demo device did not start")
            sys.exit(1)
        time.sleep(0.1)
    r = subprocess.run([app, "--home", "home", "--bundle", "App.app", "--lang", "texts", "--frame-md5", "window0.md5",
                        "journey.script"],
                       cwd=out, env=env, capture_output=True, text=True, timeout=400, stdin=subprocess.DEVNULL)
    with open(os.path.join(out, "console.txt"), "w") as f:
        f.write(r.stdout + r.stderr)
finally:
    device.send_signal(signal.SIGTERM)
    try:
        device.wait(timeout=30)
    except subprocess.TimeoutExpired:
        device.kill()
        device.wait()

console = r.stdout
check(r.returncode == 0, "the journey's commands all ran (status %d; %s)" %
      (r.returncode, "; ".join(l for l in console.splitlines() if l.startswith("error:"))[:600]))
# Each "screen" answer: the lines after "> screen" up to the next command.
dumps = re.findall(r"^> screen\n(.*?)(?=^> |\Z)", console, re.S | re.M)
check(len(dumps) == len(STEPS), "one screen dump per step (%d of %d)" % (len(dumps), len(STEPS)))
for (name, _), dump in zip(STEPS, dumps):
    keys = raw_keys(dump)
    check(not keys, "%s shows no raw key (%s)" % (name, ", ".join(sorted(keys))))
for name, _ in STEPS:
    path = os.path.join(out, "pictures", name + ".png")
    check(os.path.exists(path) and os.path.getsize(path) > 1000, "the picture of %s is kept" % name)

# The device stored the new frame rate of channel 1's main stream.
try:
    encode = json.load(open(os.path.join(out, "device-config", "Encode.json")))
    rate = encode[0]["MainFormat"][0]["Video"]["FPS"]
except (OSError, ValueError, LookupError, TypeError) as e:
    rate = "unreadable (%s)" % e
check(rate == 12, "the device holds frame rate 12 for channel 1's main stream (got %r)" % (rate,))

# Local files listed the snapshot just taken, and the viewer showed it.
snapshots = sorted(os.listdir(os.path.join(out, "home/Documents/Captures"))) \
    if os.path.isdir(os.path.join(out, "home/Documents/Captures")) else []
check(len(snapshots) == 1, "one snapshot in the captures folder (%r)" % snapshots)
if snapshots and len(dumps) == len(STEPS):
    check(snapshots[0] in dumps[-2], "Local files lists %s" % snapshots[0])
    check("DoorMediaScrollViewController" in dumps[-1] or snapshots[0] in dumps[-1],
          "the snapshot opened in the picture viewer")

if failures:
    sys.exit(1)
