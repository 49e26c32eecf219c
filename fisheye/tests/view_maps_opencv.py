"""Reference maps of a region view and of a wall panorama, in floating point,
for an equidistant fisheye lens (a point theta off the axis lies
radius * theta / 90 degrees from the centre).

Region view: OpenCV's fisheye rectification map (cv2.fisheye.
initUndistortRectifyMap, K with f = 2 R / pi and no distortion), with the
rectifying rotation spanned by the view's axes and the new camera matrix
spanning its view angles.

Usage: view_maps_opencv.py region W H R CX CY THETA PHI HFOV VFOV MOUNT OUT
       view_maps_opencv.py wall W H R CX CY TOP BOTTOM OUT
Angles in 1/1024 degree (wall extents in 1/16384 degree); MOUNT 1 ceiling, 2
floor. Writes float32 (x, y) source positions in pixels per output pixel.
"""
import math
import sys

import cv2
import numpy as np


def region(w, h, radius, cx, cy, theta, phi, hfov, vfov, mount, out_file):
    t, p = math.radians(theta / 1024), math.radians(phi / 1024)
    st, ct, sp, cp = math.sin(t), math.cos(t), math.sin(p), math.cos(p)
    view = np.array([st * cp, st * sp, ct])
    if mount == 1:
        axis_h, axis_v = np.array([sp, -cp, 0.0]), np.array([ct * cp, ct * sp, -st])
    else:
        axis_h, axis_v = np.array([-sp, cp, 0.0]), np.array([-ct * cp, -ct * sp, st])
    # Columns run along -axis_h, rows along -axis_v.
    rot = np.array([-axis_h, -axis_v, view])
    tx, ty = math.tan(math.radians(hfov / 2048)), math.tan(math.radians(vfov / 2048))
    new_k = np.array([[w / (2 * tx), 0, w / 2], [0, h / (2 * ty), h / 2], [0, 0, 1]])
    f = 2 * radius / math.pi
    k = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1]])
    mx, my = cv2.fisheye.initUndistortRectifyMap(k, np.zeros(4), rot, new_k, (w, h), cv2.CV_32FC1)
    np.dstack([mx, my]).astype(np.float32).tofile(out_file)


def wall(w, h, radius, cx, cy, top, bottom, out_file):
    col = np.arange(w)
    row = np.arange(h)
    phi = np.radians(180 - 180 * col / (w - 1))[None, :]
    gamma = np.radians((-top + (top + bottom) * row / (h - 1)) / 16384)[:, None]
    x = np.cos(gamma) * np.cos(phi)
    y = np.sin(gamma) * np.ones_like(phi)
    z = np.cos(gamma) * np.sin(phi)
    theta = np.arccos(np.clip(z, -1, 1))
    planar = np.hypot(x, y)
    rho = radius * theta / (math.pi / 2)
    with np.errstate(invalid="ignore", divide="ignore"):
        ux = np.where(planar > 0, x / planar, 0)
        uy = np.where(planar > 0, y / planar, 0)
    np.dstack([cx + rho * ux, cy + rho * uy]).astype(np.float32).tofile(out_file)


def main():
    kind = sys.argv[1]
    args = [int(a) for a in sys.argv[2:-1]]
    if kind == "region":
        region(*args, sys.argv[-1])
    else:
        wall(*args, sys.argv[-1])


main()
