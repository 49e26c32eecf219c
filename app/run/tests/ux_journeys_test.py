"""What a new user meets, walked through `scripts/run` on this build tree and
judged from outside: the screen dumps of the transcript, the pictures of the
steps (OpenCV), the demo device's report and the sandbox's device table.

  door    the door page's first-use help is a picture (the cover was
          invisible); "Start live view" of a new station with the form's
          alarm messages on plays it; a door snapshot is told; the ringing
          screen's buttons show their icons and the screen goes when the
          station hangs up before the answer; a stopped window's words read
          on black; a refused station is not tried again when the app comes
          back from the background
  camera  a channel is named as the device names it (bar and chooser) from
          the first play and after a rename on the Encoding page; an open
          folder's arrow points down (chooser and configuration menu); the
          console's help lists the program's own commands; a refused entry's
          remote configuration and channel list say why without logging in
          again (five visits, one refusal); an entry is edited and deleted
          (the question's Delete in red); the Encoding page's save is told
          and its encode text stays off the console; the e-map keeps the
          plan's colours; the feedback page's failure is readable; a lock
          says what to do

Every visited page's dump is checked for raw string keys. The pictures are
kept in each journey's output folder (under UX_JOURNEYS_OUT, or a folder
under the build).

    python3 ux_journeys_test.py SOURCE_DIR BUILD_DIR      exit 77: skipped"""
import os
import re
import shutil
import sqlite3
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from scriptcheck import check, failures, private_network, raw_keys, run_bounded, run_programs, write_steps  # noqa: E402

import cv2  # noqa: E402
import numpy  # noqa: E402

source, build = sys.argv[1], sys.argv[2]
# The device's login counts are the journey's own.
private_network()

CLEAR = "\\b" * 20
NOT_RETRIED = "not retried"


def frame_of(dump, pattern):
    """The frame (x, y, w, h, in points) of the first dump line matching the
    pattern, or None."""
    m = re.search(r"\((-?[\d.]+),(-?[\d.]+) ([\d.]+)x([\d.]+)\)[^\n]*" + pattern, dump)
    return tuple(float(v) for v in m.groups()) if m else None


def crop(picture, frame, scale=2):
    """The frame's pixels of a screen picture (BGR), the picture being at
    `scale` pixels a point."""
    x, y, w, h = (int(round(v * scale)) for v in frame)
    return picture[max(y, 0):y + h, max(x, 0):x + w]


def luminance(pixels):
    return cv2.cvtColor(pixels, cv2.COLOR_BGR2GRAY).astype(float)


def door_journey():
    # The form comes with the default user and password filled in: both are
    # cleared before typing.
    station = ["tap #100", "type \"%sGate\"" % CLEAR, "tap #102", "type 127.0.0.1", "tap #104",
               "type \"%sguest\"" % CLEAR, "tap #105", "type \"%svomar\"" % CLEAR, "return"]
    # The same device by its host name: an entry of its own (the form refuses
    # a second entry of the same address and port).
    wrong = ["tap #100", "type \"%sBack door\"" % CLEAR, "tap #102", "type localhost", "tap #104",
             "type \"%sguest\"" % CLEAR, "tap #105", "type \"%snotvomar\"" % CLEAR, "return", "tap #106"]
    add = ["tap #1000", "sleep 1", "tap image:door_livepreview_body_add_n", "alert \"By address\"", "sleep 1"]
    return [
        ("01-door-first", ["tap image:splashscreen_body_skip_n", "tap image:door_mainmenu_door_n", "sleep 1"]),
        ("02-preview-alarm-on", ["tap 160,300"] + add + station +
         ["tap key:dev_start_preview", "wait-pictures 10 60"]),
        ("03-snapshot", ["tap image:livepreview_softkey_snapshot_n", "wait-for \"Snapshot saved\" 20"]),
        ("04-ringing", ["device ring 1", "wait-for DoorCallingViewController 30", "sleep 3"]),
        ("05-station-hung-up", ["device hangup 1", "wait-for DoorLivePreViewController 20", "sleep 1"]),
        ("06-refused-station", add + wrong + ["tap key:dev_start_preview", "wait-for \"Wrong user name\" 30",
                                              "sleep 1"]),
        ("07-back-from-background", ["background", "sleep 1", "foreground", "advance 2",
                                     "wait-for \"%s\" 20" % NOT_RETRIED, "sleep 1"]),
    ]


def camera_journey():
    def add_device(name, password):
        return ["tap image:common_nav_add_n", "tap #701", "type \"%s\"" % name, "tap #702", "type 127.0.0.1",
                "tap #704", "type \"%sguest\"" % CLEAR, "tap #705", "type " + password, "tap image:common_nav_save_n"]
    devices = ["tap image:common_nav_menu_n", "row 0/2 in image:menu_body_more_n", "advance 1"]
    steps = [
        ("01-first-play", ["tap image:splashscreen_body_skip_n", "tap image:door_mainmenu_camera_n", "tap 160,300",
                           "tap image:livepreview_body_openvideo_n[0]", "row 1/0", "row 1/1", "tap 160,300",
                           "wait-pictures 10 60", "wait-for Demo-Front 15"]),
        ("02-chooser", ["tap image:common_nav_cameralist_n", "row 1/0"]),
        ("03-help", ["back", "help"]),
        ("04-wrong-entry", devices + ["wait-for Online 60"] + add_device("Wrong", "notvomar") +
         ["wait-for \"Wrong user name\" 60"]),
    ]
    for visit in range(1, 6):
        steps.append(("05-visit-%d" % visit, (["back"] if visit > 1 else []) +
                      ["row 0/1", "alert \"Remote configuration\"", "wait-for \"%s\" 30" % NOT_RETRIED, "back",
                       "row 0/1", "alert Channels", "wait-for \"%s\" 30" % NOT_RETRIED]))
    steps += [
        ("06-edit-form", ["back", "row 0/1", "alert Edit"]),
        ("07-edited", ["tap #701", "type \"%sSide\"" % CLEAR, "tap #705", "type \"%svomar\"" % CLEAR,
                       "tap image:common_nav_save_n", "wait-for Side 10", "sleep 3"]),
        ("08-delete-question", ["row 0/1", "alert Delete"]),
        ("09-deleted", ["alert Delete", "sleep 1"]),
        ("10-config-menu", ["row 0/0", "alert \"Remote configuration\"", "wait-for Encoding 60"]),
        # The channel renamed on the Encoding page, saved with the encoding.
        ("10-encoding-saved", ["tap key:remote_type_camera_stream", "wait-for Front 30", "row 0/0",
                               "wait-for QXDeviceStreamConfigViewController 30", "sleep 2", "tap #100",
                               "type \"%sPorch\"" % CLEAR, "return", "tap image:common_nav_save_n",
                               "wait-for \"Settings saved\" 30"]),
        # The window opened at the start still plays that channel.
        ("10-renamed-live", ["sleep 2", "back", "advance 1", "back", "advance 1", "tap image:common_nav_menu_n",
                             "row 0/0 in image:menu_body_more_n", "advance 1", "wait-for Demo-Porch 15"]),
        ("10-renamed-chooser", ["tap image:common_nav_cameralist_n", "row 1/0"]),
        ("11-emap", ["back", "advance 1", "tap image:common_nav_menu_n",
                     "row 0/4 in image:menu_body_more_n", "advance 1", "tap image:common_nav_add_n", "advance 1", "row 0/0",
                     "advance 1"]),
        ("12-feedback", ["back", "advance 1", "tap image:common_nav_menu_n", "row 0/7 in image:menu_body_more_n", "advance 1",
                         "row 1/2", "wait-for QXHelpViewcontroller 10", "sleep 3"]),
        # Last: the lock holds the demo account a while.
        ("13-locked", ["back", "advance 1"] + devices + add_device("Locked", "notvomar") +
         ["wait-for \"Wrong user name\" 60"] +
         sum([["row 0/1", "alert \"Log in again\"", "sleep 2"] for _ in range(5)], []) +
         ["wait-for \"is locked\" 30"]),
    ]
    return steps


def run_journey(out, name, steps):
    """scripts/run on the journey's steps: the output folder and the step
    dumps by name."""
    folder = os.path.join(out, name)
    script = os.path.join(out, name + ".script")
    write_steps(script, steps)
    env = dict(os.environ, TALVO_BUILD=build, TZ="UTC")
    r = run_bounded(["bash", os.path.join(source, "scripts/run"), "--out", folder, "--script", script], 900,
                    cwd=out, env=env, text=True)
    console = open(os.path.join(folder, "console.txt"), errors="replace").read() \
        if os.path.exists(os.path.join(folder, "console.txt")) else ""
    errors = [line for line in console.splitlines() if line.startswith("error:")]
    # Each step's waits are judged by its own checks; a failed wait is named
    # here with the run's other errors.
    print("%s: status %d%s" % (name, r.returncode, ("; " + "; ".join(errors)[:1200]) if errors else ""))
    found = re.findall(r"^> screen\n(.*?)(?=^> |\Z)", console, re.S | re.M)
    check(len(found) == len(steps), "%s: one screen dump per step (%d of %d)" % (name, len(found), len(steps)))
    dumps = dict(zip([n for n, _ in steps], found))
    for step_name, dump in dumps.items():
        keys = raw_keys(dump)
        check(not keys, "%s %s shows no raw key (%s)" % (name, step_name, ", ".join(sorted(keys))))
    return folder, dumps, console


def picture(folder, step):
    path = os.path.join(folder, step + ".png")
    image = cv2.imread(path, cv2.IMREAD_COLOR)
    check(image is not None, "the picture of %s is kept" % step)
    return image


def device_report(folder):
    path = os.path.join(folder, "demo-device.txt")
    text = open(path, errors="replace").read() if os.path.exists(path) else ""
    m = re.search(r"logins: (\d+) accepted, (\d+) refused; the account was locked (\d+) time", text)
    return (tuple(int(g) for g in m.groups()) if m else None), text


def judge_door(folder, dumps):
    # 6: the door page's first-use help covers the page with its picture.
    first = picture(folder, "01-door-first")
    if first is not None:
        mean = luminance(first).mean()
        check(mean < 120, "door: the first-use help is a picture over the page (mean luminance %.0f)" % mean)
    # 1: "Start live view" with alarm messages on plays the new station.
    preview = dumps.get("02-preview-alarm-on", "")
    check("screen=DoorLivePreViewController" in preview and
          re.search(r"PlayRender \([^)]*\) frames=[1-9]", preview) is not None,
          "door: \"Start live view\" of a new station with alarm messages on plays it")
    # 8: the snapshot is told.
    check("\"Snapshot saved" in dumps.get("03-snapshot", ""), "door: a snapshot is told by a tip")
    # 9: the ringing screen's buttons show their icons (white on the plates).
    ringing = dumps.get("04-ringing", "")
    check("screen=DoorCallingViewController" in ringing, "door: the ring brings the ringing screen")
    image = picture(folder, "04-ringing")
    for button in ("door_talk_call_no_n", "door_talk_call_ok_n"):
        frame = frame_of(ringing, "image=" + button)
        white = 0.0
        if frame and image is not None:
            pixels = crop(image, frame)
            white = float(((pixels > 220).all(axis=2)).mean()) if pixels.size else 0.0
        check(white > 0.05, "door: the %s button shows its icon (%.0f %% white)" % (button, 100 * white))
    # 4: the station's hang-up before the answer takes the ringing screen down.
    hung = dumps.get("05-station-hung-up", "")
    check("screen=DoorCallingViewController" not in hung and "screen=DoorLivePreViewController" in hung,
          "door: the ringing screen goes when the station hangs up before the answer")
    _, text = device_report(folder)
    check("hung up 1, told 1 subscriber(s)" in text, "door: the station told the phone of the hang-up (%s)" %
          ", ".join(re.findall(r"hung up .*", text)))
    # 9: a stopped window's words read on the black window.
    refused = dumps.get("06-refused-station", "")
    frame = frame_of(refused, r'Label \S* ?"Tap to play again"') or frame_of(refused, '"Tap to play again"')
    image = picture(folder, "06-refused-station")
    brightest = 0.0
    if frame and image is not None:
        pixels = crop(image, frame)
        brightest = float(luminance(pixels).max()) if pixels.size else 0.0
    check(brightest > 200, "door: \"Tap to play again\" reads on the black window (brightest %.0f)" % brightest)
    # 3: back from the background the refused station is not tried again.
    back = dumps.get("07-back-from-background", "")
    check(NOT_RETRIED in back, "door: back from the background the refused station says it is not tried again")
    report, _ = device_report(folder)
    check(report is not None and report[1] == 1, "door: the refused station was tried once (report %r)" % (report,))


def folded_arrow_points_down(image, dump):
    """The open folder's arrow (the row's fold picture): its ink is wider
    than tall, as a downward arrow is (a right-pointing one is taller)."""
    frame = frame_of(dump, "image=cameralist_body_fold_n")
    if not frame or image is None:
        return False, "no fold picture on the open folder"
    ink = luminance(crop(image, frame)) < 128
    ys, xs = numpy.nonzero(ink)
    if len(xs) == 0:
        return False, "no ink"
    w, h = xs.max() - xs.min() + 1, ys.max() - ys.min() + 1
    return w > h, "ink %dx%d" % (w, h)


def judge_camera(folder, dumps, console):
    # 7: the device's names from the first play, on the bar and in the chooser.
    check('"Demo-Front ' in dumps.get("01-first-play", ""), "camera: the playing window's bar names the channel "
          "as the device does (Demo-Front)")
    chooser = dumps.get("02-chooser", "")
    names = re.findall(r'Label \([^)]*\) "(Front|Back|Yard|Gate)"', chooser)
    check(names == ["Front", "Back", "Yard", "Gate"], "camera: the chooser lists the device's names (%r)" % names)
    ok, why = folded_arrow_points_down(picture(folder, "02-chooser"), chooser)
    check(ok, "camera: the open folder's arrow points down (%s)" % why)
    # 3 and 8: the refused entry's pages say why; nothing logs in again.
    for visit in range(1, 6):
        dump = dumps.get("05-visit-%d" % visit, "")
        check("screen=QXDeviceManagerChannelListViewController" in dump and
              "The configuration could not be read: Wrong user name or password: %s" % NOT_RETRIED in dump,
              "camera: visit %d: the channel list of the refused entry says why" % visit)
    # 2: the entry edited in the form, then deleted after the question.
    form = dumps.get("06-edit-form", "")
    check('NavigationBar (0,20 320x44) "Edit device"' in form and 'TextField#701 ' in form and '"Wrong"' in form,
          "camera: Edit opens the form with the entry")
    check('"Side" row=0/1' in dumps.get("07-edited", "") and "Online" in dumps.get("07-edited", ""),
          "camera: the edited entry is listed and logs in")
    check("kind=alert" in dumps.get("08-delete-question", "") and '"Delete"(destructive)' in
          dumps.get("08-delete-question", ""), "camera: Delete asks first")
    image = picture(folder, "08-delete-question")
    red = 0
    if image is not None:
        b, g, r = (image[:, :, i].astype(int) for i in range(3))
        red = int(((r > 200) & (g < 110) & (b < 100)).sum())
    check(red > 50, "camera: the question's Delete is red (%d red pixels)" % red)
    check('"Side"' not in dumps.get("09-deleted", ""), "camera: the deleted entry is gone from the list")
    # 9: the configuration menu's open folders point down too.
    ok, why = folded_arrow_points_down(picture(folder, "10-config-menu"), dumps.get("10-config-menu", ""))
    check(ok, "camera: the configuration menu's open folder's arrow points down (%s)" % why)
    # 8: the Encoding page's save is told, and the encode text it sends
    # goes to the app's log, not to the console.
    check('"Settings saved"' in dumps.get("10-encoding-saved", ""), "camera: the Encoding page's save is told")
    check("MainFormat" not in console, "camera: the console shows no encode text")
    # 7: the renamed channel is named so by the playing window and the chooser.
    check('"Demo-Porch ' in dumps.get("10-renamed-live", ""), "camera: the playing window's bar follows the rename "
          "(Demo-Porch)")
    names = re.findall(r'Label \([^)]*\) "(Porch|Front|Back|Yard|Gate)"', dumps.get("10-renamed-chooser", ""))
    check(names == ["Porch", "Back", "Yard", "Gate"], "camera: the chooser lists the renamed channel (%r)" % names)
    # 5: the e-map keeps the plan's pale green (the yard).
    emap = dumps.get("11-emap", "")
    image = picture(folder, "11-emap")
    m = re.search(r"QXEmapView \((-?[\d.]+),(-?[\d.]+) ([\d.]+)x([\d.]+)\)", emap)
    frame = tuple(float(v) for v in m.groups()) if m else None
    colour = None
    if frame and image is not None:
        x, y, w, h = frame
        # A point of the yard: (150, 500) of the 800 x 600 plan, drawn into the map.
        px, py = int(round(2 * (x + w * 150 / 800))), int(round(2 * (y + h * 500 / 600)))
        colour = image[py - 4:py + 4, px - 4:px + 4].reshape(-1, 3).mean(axis=0)  # B, G, R
    check(colour is not None and colour[1] - colour[2] > 4 and colour[1] - colour[0] > 10,
          "camera: the e-map keeps the plan's pale green (B, G, R %s)" %
          (None if colour is None else [int(c) for c in colour]))
    # 9: the feedback page's failure is read whole.
    feedback = dumps.get("12-feedback", "")
    m = re.search(r"image=common_body_fail_n\n\s*Label \((-?[\d.]+),(-?[\d.]+) ([\d.]+)x([\d.]+)\)", feedback)
    frame = tuple(float(v) for v in m.groups()) if m else None
    image = picture(folder, "12-feedback")
    rows = 0
    if frame and image is not None:
        ink = luminance(crop(image, frame)) < 160
        rows = int(ink.any(axis=1).sum())
    check(rows >= 30, "camera: the feedback page's failure words are readable (%d rows of ink)" % rows)
    # 3: a lock says what to do.
    check("wait until the device unlocks it" in dumps.get("13-locked", ""), "camera: a locked user's row says "
          "what to do")
    report, _ = device_report(folder)
    check(report is not None and report[1] == 7 and report[2] == 1,
          "camera: refused only when asked: the two entries once each, then five new tries (report %r)" % (report,))


def judge_help(console):
    m = re.search(r"^> help\n(.*?)(?=^> |\Z)", console, re.S | re.M)
    text = m.group(1) if m else ""
    check("wait-pictures N" in text and "device TEXT" in text,
          "the console's help lists wait-pictures and device")


app, demo = run_programs(build)
out = os.environ.get("UX_JOURNEYS_OUT") or os.path.join(build, "ux-journeys")
shutil.rmtree(out, ignore_errors=True)
os.makedirs(out)

folder, dumps, _ = run_journey(out, "door", door_journey())
judge_door(folder, dumps)

folder, dumps, console = run_journey(out, "camera", camera_journey())
judge_camera(folder, dumps, console)
judge_help(console)
database = os.path.join(folder, "home/Library/Support/Devices.sqlite3")
try:
    with sqlite3.connect("file:%s?mode=ro" % database, uri=True) as db:
        names = [r[0] for r in db.execute("SELECT NAME FROM DEVICES ORDER BY ID")]
except sqlite3.Error as e:
    names = ["unreadable: %s" % e]
check(names == ["Demo", "Locked"], "camera: the device table holds Demo and Locked, the deleted entry gone (%r)" %
      names)

if failures:
    sys.exit(1)
