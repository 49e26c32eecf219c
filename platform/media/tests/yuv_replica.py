"""The colours a planar YUV 4:2:0 picture shows when drawn over a view of
exactly its own size, computed independently with numpy.

usage: yuv_replica.py PLANES WIDTH HEIGHT OUT

PLANES: Y (WIDTH x HEIGHT), then U and V (WIDTH/2 x HEIGHT/2), no padding.
Each view pixel samples luma at its own texel; chroma is sampled bilinearly
at the pixel's centre (clamped at the edges). Limited-range BT.601:
R = Y' + 1.596 V', G = Y' - 0.391 U' - 0.813 V', B = Y' + 2.018 U' with
Y' = 1.16438355 (Y - 0.0625), U' = U - 0.5, V' = V - 0.5 on values in 0..1.
OUT receives RGB bytes, top row first.
"""
import sys

import numpy as np


def bilinear(plane, xs, ys):
    h, w = plane.shape
    x0 = np.floor(xs).astype(np.int64)
    y0 = np.floor(ys).astype(np.int64)
    fx = xs - x0
    fy = ys - y0
    xa, xb = np.clip(x0, 0, w - 1), np.clip(x0 + 1, 0, w - 1)
    ya, yb = np.clip(y0, 0, h - 1), np.clip(y0 + 1, 0, h - 1)
    p = plane.astype(np.float64) / 255.0
    top = p[ya, xa] * (1 - fx) + p[ya, xb] * fx
    bottom = p[yb, xa] * (1 - fx) + p[yb, xb] * fx
    return top * (1 - fy) + bottom * fy


def main():
    path, width, height, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    data = np.fromfile(path, dtype=np.uint8)
    cw, ch = width // 2, height // 2
    luma = data[: width * height].reshape(height, width).astype(np.float64) / 255.0
    u_plane = data[width * height: width * height + cw * ch].reshape(ch, cw)
    v_plane = data[width * height + cw * ch: width * height + 2 * cw * ch].reshape(ch, cw)
    px, py = np.meshgrid(np.arange(width), np.arange(height))
    cx = (px + 0.5) / width * cw - 0.5
    cy = (py + 0.5) / height * ch - 0.5
    y = 1.16438355 * (luma - 0.0625)
    u = bilinear(u_plane, cx, cy) - 0.5
    v = bilinear(v_plane, cx, cy) - 0.5
    rgb = np.stack([y + 1.596 * v, y - 0.391 * u - 0.813 * v, y + 2.018 * u], axis=-1)
    rgb = np.floor(np.clip(rgb, 0.0, 1.0) * 255.0 + 0.5)
    rgb.astype(np.uint8).tofile(out)


if __name__ == "__main__":
    main()
