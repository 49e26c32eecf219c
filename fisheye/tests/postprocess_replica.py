#!/usr/bin/python3
# Independent numpy replica of the picture post-processing, for the tests.
#   postprocess_replica.py JOBS
# JOBS holds one job a line: OP WIDTH HEIGHT IN OUT [ARGS...]
# IN and OUT hold packed planar YUV 4:2:0 (Y, then U, then V, rows without
# padding). Operations:
#   deinterlace        IN holds the two fields one above the other (upper
#                      half the top field); OUT the woven, filtered frame.
#   lum GAIN OFFSET    brightness and contrast of the luma plane.
#   huesat HUE SAT     hue and saturation of the chroma planes.
#   rotate TYPE        1, 2, 4: a quarter, half, three quarters clockwise.
import math
import sys

import numpy as np


def planes(data, w, h):
    cw, ch = w // 2, h // 2
    y = data[: w * h].reshape(h, w)
    u = data[w * h : w * h + cw * ch].reshape(ch, cw)
    v = data[w * h + cw * ch : w * h + 2 * cw * ch].reshape(ch, cw)
    return [y.astype(np.int32), u.astype(np.int32), v.astype(np.int32)]


def weave_and_filter(plane):
    rows = plane.shape[0]
    half = rows // 2
    out = np.empty_like(plane)
    out[0::2] = plane[:half]
    out[1::2] = plane[half : 2 * half]
    n = rows
    if n - 3 >= 4:
        r = 3
        while r == 3 or r < n - 3:
            v = 5 * (2 * out[r] - out[r - 2] - out[r + 2]) + 8 * (out[r - 1] + out[r + 1])
            out[r] = np.clip(v >> 4, 0, 255)
            r += 2
    return out


def hue_tables():
    sin_tab, cos_tab = [], []
    for k in range(361):
        x = (k - 180) * 3.1415926 / 180
        sin_tab.append(int(math.sin(x) * 128))
        cos_tab.append(int(math.cos(x) * 128))
    return sin_tab, cos_tab


def job(words):
    op, w, h, src, dst = words[0], int(words[1]), int(words[2]), words[3], words[4]
    args = [int(a) for a in words[5:]]
    y, u, v = planes(np.fromfile(src, dtype=np.uint8), w, h)
    if op == "deinterlace":
        out = [weave_and_filter(p) for p in (y, u, v)]
    elif op == "lum":
        gain, offset = args
        out = [np.clip(offset + ((gain * y + 64) >> 7), 0, 255), u, v]
    elif op == "huesat":
        hue, sat = args
        s_tab, c_tab = hue_tables()
        s, c = s_tab[hue + 180], c_tab[hue + 180]
        uu, vv = u - 128, v - 128
        ur = ((uu * c) >> 7) + ((vv * s) >> 7)
        vr = ((vv * c) >> 7) - ((uu * s) >> 7)
        out = [y, np.clip(((ur * sat) >> 6) + 128, 0, 255), np.clip(((vr * sat) >> 6) + 128, 0, 255)]
    elif op == "rotate":
        k = {1: -1, 2: 2, 4: 1}[args[0]]
        out = [np.rot90(p, k) for p in (y, u, v)]
    else:
        sys.exit("unknown operation " + op)
    np.concatenate([p.astype(np.uint8).ravel() for p in out]).tofile(dst)


if __name__ == "__main__":
    with open(sys.argv[1]) as jobs:
        for line in jobs:
            if line.strip():
                job(line.split())
