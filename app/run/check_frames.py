"""The run's live pictures judged by ffmpeg: window 0's picture MD5s
(window0.md5, written by talvo-app --frame-md5; and replay.md5, its fast
playback's, written by --replay-md5, when present) against ffmpeg's framemd5 of
the clip of that picture size (the same decoder on the same bytes, so every
MD5 equals the clip's at (k0 + i) mod clip length for one k0), and the
window's cell picture (cells/cell-00.png, the picture fills the cell) against
ffmpeg's decode of the clip scaled to the cell's size: the best PSNR over the
clip must reach 30 dB.

    python3 check_frames.py OUT_DIR CLIPS_DIR       exit 1 when a check fails"""
import glob
import os
import struct
import subprocess
import sys


def fail(text):
    print("run: " + text, file=sys.stderr)
    sys.exit(1)


out, clips = sys.argv[1], sys.argv[2]


def judge(digests, who):
    """The clip whose pictures the digest file's MD5s follow, or a failure."""
    with open(os.path.join(out, digests)) as f:
        lines = [line.strip() for line in f if line.strip()]
    if not lines or not lines[0].startswith("# picture "):
        fail("%s names no picture size" % digests)
    width, height = (int(v) for v in lines[0][len("# picture "):].split("x"))
    app = lines[1:]
    candidates = sorted(glob.glob(os.path.join(clips, "*-%dx%d.h264" % (width, height))))
    if not candidates:
        fail("no clip of %dx%d in %s" % (width, height, clips))
    clip = candidates[0]

    framemd5 = subprocess.run(["ffmpeg", "-v", "error", "-i", clip, "-f", "framemd5", "-pix_fmt", "yuv420p", "-"],
                              check=True, capture_output=True, text=True).stdout
    reference = [line.split(",")[-1].strip() for line in framemd5.splitlines() if line and not line.startswith("#")]
    if not reference:
        fail("ffmpeg decoded no picture of " + clip)
    n = len(reference)
    name = os.path.basename(clip)
    if not app:
        fail("%s holds no picture" % digests)
    starts = [k for k in range(n) if all(app[i] == reference[(k + i) % n] for i in range(len(app)))]
    if starts:
        print("frames: %s's %d pictures equal %s from picture %d on (%dx%d)" % (who, len(app), name, starts[0], width, height))
        return clip
    # A picture the engine decodes too late for the screen is not shown and
    # not handed to the callback: then every shown picture must still equal
    # the clip's, in the clip's order, with at most a few left out.
    def walk(k):
        at, skipped = k, 0
        for md5 in app:
            steps = 0
            while reference[at % n] != md5 and steps < n:
                at += 1
                steps += 1
            if steps == n:
                return None
            skipped += steps
            at += 1
        return skipped
    tries = [(walk(k), k) for k in range(n) if reference[k] == app[0]]
    tries = [t for t in tries if t[0] is not None]
    if not tries:
        fail("%s's %d picture MD5s do not follow %s (first %s)" % (who, len(app), name, app[0]))
    skipped, k0 = min(tries)
    # A run may name a slow tree (a sanitizer build under load) whose late
    # pictures are any number; by default at most a fifth may be late.
    allowed = len(app) * n if os.environ.get("TALVO_RUN_LATE_PICTURES") == "any" else len(app) // 5
    if skipped > allowed:
        fail("%s left out %d pictures of %s among %d shown" % (who, skipped, name, len(app)))
    print("frames: %s's %d pictures equal pictures of %s in order from picture %d on, %d not shown (%dx%d)" %
          (who, len(app), name, k0, skipped, width, height))
    return clip


clip = judge("window0.md5", "window 0")
# Window 0's fast playback (the demo device's recording of what it streamed).
if os.path.exists(os.path.join(out, "replay.md5")):
    judge("replay.md5", "fast playback")

cell = os.path.join(out, "cells", "cell-00.png")
if os.path.exists(cell):
    import numpy
    with open(cell, "rb") as f:
        head = f.read(24)
    cw, ch = struct.unpack(">II", head[16:24])

    def rgb(args):
        raw = subprocess.run(["ffmpeg", "-v", "error"] + args + ["-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                             check=True, capture_output=True).stdout
        return numpy.frombuffer(raw, dtype=numpy.uint8).reshape(-1, ch, cw, 3).astype(numpy.float64)

    shown = rgb(["-i", cell])[0]
    # The screen samples both chroma planes at every output point, as
    # swscale does with full chroma interpolation.
    pictures = rgb(["-i", clip, "-vf", "scale=%d:%d:flags=bilinear+full_chroma_int+full_chroma_inp+accurate_rnd" % (cw, ch)])
    mse = ((pictures - shown) ** 2).mean(axis=(1, 2, 3))
    best = float(mse.min())
    psnr = 99.0 if best == 0 else 10 * numpy.log10(255.0 ** 2 / best)
    if psnr < 30:
        fail("cell-00.png matches no picture of %s (best PSNR %.1f dB)" % (os.path.basename(clip), psnr))
    print("frames: cell-00.png is picture %d of %s at %.1f dB" % (int(mse.argmin()), os.path.basename(clip), psnr))
