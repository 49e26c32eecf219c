"""What the renderer's shader draws, computed independently with numpy.

usage: shader_replica.py PLANES WIDTH HEIGHT VIEW_W VIEW_H LEFT TOP RIGHT BOTTOM SCALE TX TY OUT

PLANES holds a planar YUV 4:2:0 picture (Y, then U, then V, each chroma
plane WIDTH/2 x HEIGHT/2). A rectangle of all zeros means the whole picture.
The picture, or its rectangle, fills a quad from -1 to 1 that the matrix
diag(SCALE, SCALE) plus the translation (TX, TY) maps into the view. Each
view pixel centre is mapped back into the quad, its texture coordinate
interpolated, the three planes sampled bilinearly with clamp-to-edge, and
limited-range BT.601 applied. Pixels outside the quad keep the clear colour
(black). OUT receives RGB bytes of the view, top row first.
"""
import sys

import numpy as np


def sample(plane, u, v):
    h, w = plane.shape
    x = u * w - 0.5
    y = v * h - 0.5
    x0 = np.floor(x)
    y0 = np.floor(y)
    fx = x - x0
    fy = y - y0
    x0 = x0.astype(np.int64)
    y0 = y0.astype(np.int64)
    xa = np.clip(x0, 0, w - 1)
    xb = np.clip(x0 + 1, 0, w - 1)
    ya = np.clip(y0, 0, h - 1)
    yb = np.clip(y0 + 1, 0, h - 1)
    p = plane.astype(np.float64) / 255.0
    top = p[ya, xa] * (1 - fx) + p[ya, xb] * fx
    bottom = p[yb, xa] * (1 - fx) + p[yb, xb] * fx
    return top * (1 - fy) + bottom * fy


def main():
    a = sys.argv[1:]
    path = a[0]
    width, height, view_w, view_h = (int(x) for x in a[1:5])
    left, top, right, bottom = (int(x) for x in a[5:9])
    scale, tx, ty = (float(x) for x in a[9:12])
    out = a[12]
    data = np.fromfile(path, dtype=np.uint8)
    cw, ch = width // 2, height // 2
    y_plane = data[: width * height].reshape(height, width)
    u_plane = data[width * height : width * height + cw * ch].reshape(ch, cw)
    v_plane = data[width * height + cw * ch : width * height + 2 * cw * ch].reshape(ch, cw)
    if left == top == right == bottom == 0:
        u0, u1, v_top, v_bottom = 0.0, 1.0, 0.0, 1.0
    else:
        u0, u1 = left / width, right / width
        v_top, v_bottom = top / height, bottom / height

    px, py = np.meshgrid(np.arange(view_w), np.arange(view_h))
    # Window coordinates have their origin at the bottom; rows come top first.
    xn = 2.0 * (px + 0.5) / view_w - 1.0
    yn = 2.0 * ((view_h - 1 - py) + 0.5) / view_h - 1.0
    qx = (xn - tx) / scale
    qy = (yn - ty) / scale
    inside = (qx >= -1) & (qx <= 1) & (qy >= -1) & (qy <= 1)
    u = u0 + (qx + 1) / 2 * (u1 - u0)
    v = v_bottom + (qy + 1) / 2 * (v_top - v_bottom)

    yy = 1.16438355 * (sample(y_plane, u, v) - 0.0625)
    uu = sample(u_plane, u, v) - 0.5
    vv = sample(v_plane, u, v) - 0.5
    r = yy + 1.596 * vv
    g = yy - 0.391 * uu - 0.813 * vv
    b = yy + 2.018 * uu
    rgb = np.stack([r, g, b], axis=-1)
    rgb = np.clip(rgb, 0.0, 1.0)
    rgb = np.floor(rgb * 255.0 + 0.5)
    rgb[~inside] = 0
    rgb.astype(np.uint8).tofile(out)


if __name__ == "__main__":
    main()
