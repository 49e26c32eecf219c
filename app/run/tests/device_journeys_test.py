"""Journeys a person takes against the demo device as `scripts/run` starts it
(the run script itself, on this build tree), judged from outside: the
transcript's screen dumps, the demo device's own report and stored
configurations, its talk recordings and the pictures of each step.

  logins    a device entry with a wrong password, the Devices page visited
            five times: the device refused it once and never locked the
            account, the row keeps the reason, and the right entry's
            channel plays; the live chooser lists exactly the device's
            channels; an e-map is made from the album's floor plan
  settings  a saved motion-detection switch reads back in the page and at
            the device; the channel list holds exactly the device's
            channels under its name and a row opens its stream settings; a
            device without the remote configuration service and one that
            cannot be reached say so instead of showing defaults, with
            nothing to save; the device password page names a wrong old
            password and confirms a change
  door      a station added with a wrong password says why alarm messages
            could not be turned on; saved with the right one, a ring from
            the station brings up the call screen, which stays while it
            rings; answering plays the station and talks to it; unlocking
            confirms; a ring while the app is in the background is answered
            when it comes back

Every visited page's dump is checked for raw string keys. The pictures of
the steps are kept in each journey's output folder (under JOURNEYS_OUT, or
a folder under the build).

    python3 device_journeys_test.py SOURCE_DIR BUILD_DIR      exit 77: skipped"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scriptcheck import (check, failures, free_port, private_network, raw_keys, run_bounded, run_programs,  # noqa: E402
                         write_steps)

source, build = sys.argv[1], sys.argv[2]
# The devices' login counts are the journeys' own.
private_network()

BACKSPACES = "\\b" * 20


def add_device(name, port, password):
    """The Devices page's add form filled and saved (the page is shown)."""
    return ["tap image:common_nav_add_n", "tap #701", "type " + name, "tap #702", "type 127.0.0.1",
            "tap #703", "type \"\\b\\b\\b\\b\\b\\b%d\"" % port, "tap #704", "type \"%sguest\"" % BACKSPACES,
            "tap #705", "type " + password, "tap image:common_nav_save_n"]


START = ["tap image:splashscreen_body_skip_n", "tap image:door_mainmenu_camera_n", "tap 160,300"]
DEVICES = ["tap image:common_nav_menu_n", "row 0/2 in key:fun_more"]
LIVE = ["tap image:common_nav_menu_n", "row 0/0 in key:fun_more", "advance 1"]
WRONG = "Wrong user name or password"


def step(name, commands):
    """Commands, then a picture of the screen and its dump, as one step."""
    return name, commands


def logins_journey():
    steps = [step("01-devices", START + DEVICES + ["wait-for Online 60"]),
             step("02-wrong-entry-added", add_device("Wrong", 37777, "notvomar") + ["wait-for \"%s\" 60" % WRONG])]
    for visit in range(1, 6):
        steps.append(step("03-visit-%d" % visit, LIVE + DEVICES + ["wait-for \"%s\" 60" % WRONG]))
    steps += [step("04-chooser", LIVE + ["tap image:livepreview_body_openvideo_n[0]", "row 1/0"]),
              step("05-playing", ["row 1/1", "tap 160,300", "wait-pictures 25 60"]),
              # The album beside the sandbox has a floor plan for an e-map.
              step("06-emap-album", ["tap image:common_nav_menu_n", "row 0/4", "advance 1",
                                     "tap image:common_nav_add_n", "advance 1"]),
              step("07-emap-made", ["row 0/0", "advance 1"])]
    return steps


def settings_journey(plain_port, closed_port):
    return [
        step("01-devices", START + DEVICES + ["wait-for Online 60"]),
        step("02-motion", ["row 0/0", "alert 0", "wait-for \"Motion detection\" 60", "row 0/1",
                           "wait-for QXMotionDetectViewController 60", "wait-for Advanced 60"]),
        step("03-motion-saved", ["tap #1001", "tap image:common_nav_save_n", "wait-for \"Settings saved\" 60"]),
        step("04-motion-read-again", ["sleep 1.5", "back", "wait-for \"Camera blocked\" 30", "row 0/1",
                                      "wait-for QXMotionDetectViewController 60", "wait-for Advanced 60"]),
        step("05-channels", ["back", "advance 1", "back", "advance 1", "row 0/0", "alert 1", "advance 1"]),
        step("06-stream", ["row 0/1", "wait-for QXDeviceStreamConfigViewController 60"]),
        step("07-no-service", ["back", "advance 1", "back", "advance 1"] + add_device("Plain", plain_port, "vomar") +
             ["wait-for Plain 30", "row 0/1", "alert 0",
              "wait-for \"Motion detection\" 60", "row 0/1", "wait-for QXMotionDetectViewController 60",
              "sleep 1.5"]),
        step("08-unreachable", ["back", "advance 1", "back", "advance 1"] + add_device("Gone", closed_port, "vomar") +
             ["wait-for Gone 30", "row 0/2", "alert 0", "wait-for \"could not be read\" 60", "sleep 1.5"]),
        step("09-password-wrong", ["back", "advance 1", "row 0/0", "alert 2", "advance 1", "tap 200,88",
                                   "type notvomar", "tap #1", "type vomar2", "tap #2", "type vomar2",
                                   "tap image:common_nav_save_n", "wait-for \"old password is wrong\" 30"]),
        step("10-password-changed", ["sleep 1.5", "tap 200,88", "type \"%svomar\"" % BACKSPACES,
                                     "tap image:common_nav_save_n", "wait-for \"Password changed\" 30"]),
    ]


def door_journey():
    return [
        step("01-station-refused", ["tap image:splashscreen_body_skip_n", "tap image:door_mainmenu_door_n", "sleep 1",
                                    "tap 160,300", "tap #1000", "sleep 1", "tap image:door_livepreview_body_add_n",
                                    "alert 1", "sleep 1", "tap #100", "type \"%sGate\"" % BACKSPACES, "tap #102",
                                    "type 127.0.0.1", "tap #104", "type \"%sguest\"" % BACKSPACES, "tap #105",
                                    "type notvomar", "return", "tap image:common_nav_save_n",
                                    "wait-for \"could not be turned on\" 30"]),
        step("02-form-kept", ["sleep 2"]),
        step("03-station-saved", ["tap #105", "type \"%svomar\"" % BACKSPACES, "return", "tap #106",
                                  "tap image:common_nav_save_n", "wait-for DoorLivePreViewController 30", "sleep 2"]),
        step("04-ringing", ["device ring 1", "wait-for DoorCallingViewController 30", "sleep 3"]),
        step("05-answered", ["tap image:door_talk_call_ok_n", "wait-pictures 10 60", "sleep 2"]),
        step("06-unlocked", ["tap #1001", "alert 1", "wait-for \"The door is open\" 20"]),
        step("07-background-ring", ["sleep 2", "background", "sleep 1", "device ring 2", "sleep 3", "foreground",
                                    "sleep 6"]),
    ]


def run_journey(out, name, steps):
    """scripts/run on the journey's script; the transcript, the step dumps by
    name and the output folder."""
    folder = os.path.join(out, name)
    script = os.path.join(out, name + ".script")
    write_steps(script, steps)
    env = dict(os.environ, TALVO_BUILD=build, TZ="UTC")
    r = run_bounded(["bash", os.path.join(source, "scripts/run"), "--out", folder, "--script", script], 600,
                    cwd=out, env=env, text=True)
    console = ""
    if os.path.exists(os.path.join(folder, "console.txt")):
        console = open(os.path.join(folder, "console.txt"), errors="replace").read()
    errors = "; ".join(l for l in console.splitlines() if l.startswith("error:"))
    check(r.returncode == 0, "%s: every command ran (status %d; %s%s)" %
          (name, r.returncode, errors[:600], r.stderr[-400:] if r.returncode and not errors else ""))
    found = re.findall(r"^> screen\n(.*?)(?=^> |\Z)", console, re.S | re.M)
    dumps = dict(zip([n for n, _ in steps], found))
    check(len(found) == len(steps), "%s: one screen dump per step (%d of %d)" % (name, len(found), len(steps)))
    for step_name, dump in dumps.items():
        keys = raw_keys(dump)
        check(not keys, "%s %s shows no raw key (%s)" % (name, step_name, ", ".join(sorted(keys))))
    return folder, dumps


def device_report(folder):
    """The demo device's report at its end: accepted, refused, locks."""
    text = open(os.path.join(folder, "demo-device.txt"), errors="replace").read() \
        if os.path.exists(os.path.join(folder, "demo-device.txt")) else ""
    m = re.search(r"logins: (\d+) accepted, (\d+) refused; the account was locked (\d+) time", text)
    return tuple(int(g) for g in m.groups()) if m else None


def chooser_channels(dump):
    """The channel rows the live chooser lists under the unfolded device
    (indented under it; named as the device names them once it logged in)."""
    return re.findall(r'TreeViewCell \([^)]*\) row=1/\d+\n\s*Label \(68,[^)]*\) "([^"]*)"', dump)


def judge_logins(folder, dumps):
    report = device_report(folder)
    check(report is not None and report[1] == 1,
          "logins: the device refused the wrong entry once, whatever the visits (report %r)" % (report,))
    check(report is not None and report[2] == 0, "logins: the account was never locked (report %r)" % (report,))
    last = dumps.get("03-visit-5", "")
    check(re.search(r'"Wrong" row=\S+ detail="127\.0\.0\.1:37777".*\n.*Label#\d+ \([^)]*\) "Wrong user name or '
                    r'password: not retried, tap to log in again"', last) is not None,
          "logins: the fifth visit's row keeps the reason, whole")
    channels = chooser_channels(dumps.get("04-chooser", ""))
    check(len(channels) == 4 and not any(c.startswith("0") for c in channels),
          "logins: the chooser lists exactly the device's four channels (%r)" % channels)
    check(re.search(r"PlayRender \([^)]*\) frames=[1-9]", dumps.get("05-playing", "")) is not None,
          "logins: the right entry's channel plays")
    check('"floor-plan.png"' in dumps.get("06-emap-album", ""), "e-map: the album offers the floor plan")
    made = dumps.get("07-emap-made", "")
    check("screen=QXEmapViewController" in made and "-picked.jpg" in made, "e-map: a map is made from it")


def judge_settings(folder, dumps):
    check("Settings saved" in dumps.get("03-motion-saved", ""), "settings: the save confirms")
    check("Switch#1001 (240,147 51x31) [off]" in dumps.get("04-motion-read-again", ""),
          "settings: the page read again shows the switch as saved")
    try:
        stored = json.load(open(os.path.join(folder, "device-config", "MotionDetect.json")))[0]["Enable"]
    except (OSError, ValueError, LookupError, TypeError) as e:
        stored = "unreadable (%s)" % e
    check(stored is False, "settings: the device holds motion detection off for channel 1 (got %r)" % (stored,))
    channels = dumps.get("05-channels", "")
    rows = re.findall(r'TableViewCell \([^)]*\) "([^"]*)" row=0/\d+', channels)
    check(len(rows) == 4 and not any(r.startswith("0") for r in rows),
          "settings: the channel list holds exactly the four channels (%r)" % rows)
    check('NavigationBar (0,20 320x44) "Demo"' in channels, "settings: the channel list is titled with the device")
    check("screen=QXDeviceStreamConfigViewController" in dumps.get("06-stream", ""),
          "settings: a channel row opens its stream settings")
    plain = dumps.get("07-no-service", "")
    check("screen=QXMotionDetectViewController" in plain and
          re.search(r'Label(#\d+)? \([^)]*\) "The configuration could not be read: the device did not send this setting"',
                    plain) is not None,
          "settings: a device without the service shows why in the page")
    check("Advanced" not in plain and "image=common_nav_save_n" not in plain,
          "settings: ... with no default values and nothing to save")
    gone = dumps.get("08-unreachable", "")
    check(re.search(r'Label(#\d+)? \([^)]*\) "The configuration could not be read: [^"]+"', gone) is not None,
          "settings: the menu of a device that cannot be reached says why instead of an empty page")
    check('"The old password is wrong"' in dumps.get("09-password-wrong", ""),
          "settings: the password page names a wrong old password")
    check('"Password changed"' in dumps.get("10-password-changed", ""),
          "settings: the password page confirms the change")


def judge_door(folder, dumps):
    check("Alarm messages could not be turned on: Wrong user name or password" in dumps.get("01-station-refused", ""),
          "door: a wrong station password is named")
    check("screen=DoorCallingViewController" in dumps.get("04-ringing", ""),
          "door: the ring's call screen is still up three seconds later")
    answered = dumps.get("05-answered", "")
    check("screen=DoorLivePreViewController" in answered and
          re.search(r"PlayRender \([^)]*\) frames=[1-9]", answered) is not None,
          "door: answering plays the station")
    check("image=door_livepreview_softkey_call_h" in answered, "door: ... and talks (the call button is on)")
    check('"The door is open"' in dumps.get("06-unlocked", ""), "door: unlocking confirms")
    for n in (1, 2):
        path = os.path.join(folder, "talk-%d.wav" % n)
        seconds = 0
        if os.path.exists(path):
            with wave.open(path) as w:
                seconds = w.getnframes() / float(w.getframerate())
        check(seconds > 1, "door: call %d talked to the station (%.1f s of the phone's audio)" % (n, seconds))


app, demo = run_programs(build)

out = os.environ.get("JOURNEYS_OUT") or os.path.join(build, "device-journeys")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

folder, dumps = run_journey(out, "logins", logins_journey())
judge_logins(folder, dumps)

# A second device without the remote configuration service, and a port
# where nothing listens.
plain_port, closed_port = free_port(), free_port()
plain = subprocess.Popen([demo, "--bind", "127.0.0.1", "--port", str(plain_port), "--user", "guest", "--password",
                          "vomar", "--channels", "2"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         stdin=subprocess.DEVNULL)
try:
    folder, dumps = run_journey(out, "settings", settings_journey(plain_port, closed_port))
finally:
    plain.send_signal(signal.SIGTERM)
    try:
        plain.wait(timeout=30)
    except subprocess.TimeoutExpired:
        plain.kill()
        plain.wait()
judge_settings(folder, dumps)

folder, dumps = run_journey(out, "door", door_journey())
judge_door(folder, dumps)

if failures:
    sys.exit(1)
