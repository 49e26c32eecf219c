"""An independent replica of the phone view's map build in Python integers
and numpy, exact for the integer formulas.

Usage: phone_map_replica.py SRC_W SRC_H W H CX CY SCALE_X SCALE_Y THETA PHI
       ZOOM_RADIUS PLANE_W PLANE_H OUT_FILE

Writes the luma map as int32 (x, y, w00, w10, w01, w11) per output pixel, row
by row, followed by the chroma map as int32 (x, y) per 2 x 2 block, where x is
-1 for a block whose luma sample has no source.
"""
import math
import sys

import numpy as np

from fisheye_tables import ACOS, COS, SIN




def lookup(t, a):
    i, f = a >> 6, a & 63
    return t[i] if f == 0 else (t[i] * (64 - f) + t[i + 1] * f) >> 6


def frac_q14(num, den):
    """trunc(num * 2^14 / den) for |num| < den, +-16383 otherwise."""
    if num == 0:
        return 0
    if den == 0 or abs(num) >= den:
        q = 16383
    else:
        q = abs(num) * 16384 // den
    return -q if num < 0 else q


def main():
    (src_w, src_h, w, h, cx, cy, scale_x, scale_y, theta, phi, c, plane_w, plane_h) = map(int, sys.argv[1:14])
    out_file = sys.argv[14]
    sin_a, cos_a = lookup(SIN, theta), lookup(COS, theta)
    sin_b, cos_b = lookup(SIN, phi), lookup(COS, phi)
    sx = (plane_w << 10) // w
    sy = (plane_h << 10) // h
    c0 = ((c * sin_a) >> 4, c * ((cos_a * sin_b) >> 18), c * ((cos_a * cos_b) >> 18))
    up = (-((cos_a * sy) >> 14), (((sin_a * sin_b) >> 18) * sy) >> 10, (((sin_a * cos_b) >> 18) * sy) >> 10)
    rt = (0, -((cos_b * sx) >> 14), (sin_b * sx) >> 14)

    cols = (w + 15) // 16 + 1
    rows = (h + 15) // 16 + 1
    gx = np.zeros((rows, cols), dtype=np.int64)
    gy = np.zeros((rows, cols), dtype=np.int64)
    for i in range(rows):
        v = h // 2 - 16 * i
        for j in range(cols):
            hh = 16 * j - w // 2
            a = c0[0] + v * up[0] + hh * rt[0]
            b = c0[1] + v * up[1] + hh * rt[1]
            cc = c0[2] + v * up[2] + hh * rt[2]
            k = frac_q14(a, math.isqrt(a * a + b * b + cc * cc))
            ai, af = 1024 + (k >> 4), k & 15
            t = (ACOS[ai] * (16 - af) + ACOS[ai + 1] * af) >> 4
            rho = (c * t) >> 8
            cos_p = sin_p = 0
            if b != 0 or cc != 0:
                n = math.isqrt(b * b + cc * cc)
                cos_p, sin_p = frac_q14(cc, n), frac_q14(b, n)
            gx[i, j] = ((rho * cos_p) >> 9) + (cx << 10)
            gy[i, j] = (cy << 10) - ((rho * sin_p) >> 9)

    # Every pixel from the plane through its block's top-left, top-right and
    # bottom-right nodes.
    p, q = np.mgrid[0:h, 0:w]
    bi, bj = p // 16, q // 16
    dr, dc = p - 16 * bi, q - 16 * bj
    tl_x, tl_y = gx[bi, bj], gy[bi, bj]
    X = tl_x + ((dr * (gx[bi + 1, bj + 1] - tl_x) + (dc - dr) * (gx[bi, bj + 1] - tl_x)) >> 4)
    Y = tl_y + ((dr * (gy[bi + 1, bj + 1] - tl_y) + (dc - dr) * (gy[bi, bj + 1] - tl_y)) >> 4)
    xs = (X * scale_x) >> 10
    ys = (Y * scale_y) >> 10
    xi, yi = xs >> 10, ys >> 10
    outside = (xi < 0) | (yi < 0) | (xi >= src_w - 1) | (yi >= src_h - 1)
    fx, fy = xs & 1023, ys & 1023
    luma = np.stack([xi, yi, ((1024 - fx) * (1024 - fy)) >> 10, (fx * (1024 - fy)) >> 10,
                     ((1024 - fx) * fy) >> 10, (fx * fy) >> 10], axis=-1)
    luma[outside] = 0

    top_left = luma[0:2 * (h // 2):2, 0:2 * (w // 2):2]
    none = outside[0:2 * (h // 2):2, 0:2 * (w // 2):2]
    chroma = np.stack([top_left[..., 0] // 2, top_left[..., 1] // 2], axis=-1)
    chroma[none] = (-1, 0)
    with open(out_file, "wb") as f:
        f.write(luma.astype(np.int32).tobytes())
        f.write(chroma.astype(np.int32).tobytes())


if __name__ == "__main__":
    main()
