"""An independent replica of the ceiling and floor panorama maps in Python
integers, exact for the integer formulas: the unshifted map of a rectangle,
then turned by a number of columns (a double panorama turns each upper-half
row together with its lower-half partner as one ring).

Usage: panorama_replica.py FORM SRC_W SRC_H W H RADIUS CX CY ROT_COS ROT_SIN
       SCALE_X SCALE_Y COLUMNS OUT_FILE

FORM is ceil360, floor360, ceil180 or floor180. Writes int16 (x, y) per entry,
row by row.
"""
import math
import sys

import numpy as np

from fisheye_tables import ACOS, COS, SIN, TAN




def tdiv(a, b):
    """C division: truncates toward zero; 0 for a zero divisor."""
    if b == 0:
        return 0
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def fine(t, a, index=None):
    i = a >> 10 if index is None else index
    f = a & 1023
    return t[i] if f == 0 else (t[i] * (1024 - f) + t[i + 1] * f) >> 10


def acos_q14(s):
    i, f = (s >> 4) + 1024, s & 15
    return ACOS[i] if f == 0 else (ACOS[i] * (16 - f) + ACOS[i + 1] * f) >> 4


def int16(v):
    return ((v + 32768) & 0xFFFF) - 32768


def main():
    form = sys.argv[1]
    src_w, src_h, w, h, radius, cx, cy, rc, rs_, sx, sy, columns = map(int, sys.argv[2:14])
    out_file = sys.argv[14]
    doubled = form.endswith("180")
    floor = form.startswith("floor")
    x_max = int16((tdiv(src_w << 10, sx) - 2) << 3)
    y_max = int16((tdiv(src_h << 10, sy) - 2) << 3)
    half = h // 2 if doubled else h
    row_step = tdiv(0x134000, half - 1)
    col_step = tdiv(0x2D0000 if doubled else 0x5A0000, w - 1)
    out = np.zeros((h, w, 2), dtype=np.int16)
    for r in range(h):
        lower = doubled and r >= half
        rp = r - half if lower else r
        a = 0x298000 - rp * row_step if floor else 0x164000 + rp * row_step
        t = fine(TAN, a)
        c = fine(COS, a, (a >> 10) - 1424)
        q = tdiv(1 << 28, c)
        s = tdiv(t << 14, q)
        rho = (acos_q14(s) * radius) >> 8
        if not doubled:
            phi = 0x2D0000 if floor else 0
        elif not floor:
            phi = 0x2D0000 if lower else 0
        else:
            phi = -0x168000 if lower else 0x168000
        while phi < 0:
            phi += 0x5A0000
        for k in range(w):
            u = (rho * fine(COS, phi)) >> 16
            v = (rho * fine(SIN, phi)) >> 16
            x = int16(((u * rc - v * rs_) >> 14) + (cx << 3))
            y = int16(((u * rs_ + v * rc) >> 14) + (cy << 3))
            if x < 0 or x > x_max or y < 0 or y > y_max:
                x = y = 0
            out[r, k] = (int16((x * sx) >> 10), int16((y * sy) >> 10))
            phi += -col_step if floor else col_step
            while phi < 0:
                phi += 0x5A0000
    if doubled:
        for r in range(half):
            ring = np.concatenate([out[r], out[r + half]])
            ring = np.roll(ring, columns, axis=0)
            out[r], out[r + half] = ring[:w], ring[w:]
        if h % 2:
            out[h - 1] = np.roll(out[h - 1], columns, axis=0)
    else:
        out = np.roll(out, columns, axis=1)
    out.tofile(out_file)


main()
