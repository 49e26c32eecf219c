"""The phone view's source positions as OpenCV's fisheye camera model gives
them: an equidistant lens without distortion (theta_d = theta) whose 90 degrees
lie ZOOM_RADIUS pixels from the circle centre, so f = 2 * ZOOM_RADIUS / pi, a
rectifying rotation that turns the lens frame into the view's frame, and a
pinhole camera P whose focal lengths put the view plane (PLANE_W x PLANE_H at
distance ZOOM_RADIUS) across the window.

Usage: phone_map_opencv.py W H CX CY SCALE_X SCALE_Y THETA PHI ZOOM_RADIUS
       PLANE_W PLANE_H OUT_FILE

Writes float32 x then float32 y maps (W x H each) in source pixels, NaN where
the ray leaves the lens's front half.
"""
import math
import sys

import cv2
import numpy as np


def main():
    w, h, cx, cy, scale_x, scale_y, theta, phi, c, plane_w, plane_h = map(int, sys.argv[1:12])
    out_file = sys.argv[12]
    a = math.radians(theta / 1024)
    b = math.radians(phi / 1024)
    f = 2 * c / math.pi
    K = np.array([[f, 0, cx], [0, f, cy], [0, 0, 1]], dtype=np.float64)
    D = np.zeros(4)
    # Rows: the view's right, down and forward axes in OpenCV's camera frame
    # (x right, y down, z along the lens axis).
    R = np.array([
        [math.sin(b), math.cos(b), 0],
        [-math.sin(a) * math.cos(b), math.sin(a) * math.sin(b), math.cos(a)],
        [math.cos(a) * math.cos(b), -math.cos(a) * math.sin(b), math.sin(a)],
    ])
    P = np.array([[c * w / plane_w, 0, w // 2], [0, c * h / plane_h, h // 2], [0, 0, 1]], dtype=np.float64)
    mx, my = cv2.fisheye.initUndistortRectifyMap(K, D, R, P, (w, h), cv2.CV_32FC1)
    # Rays behind the lens plane have no image.
    u, v = np.meshgrid(np.arange(w), np.arange(h))
    rays = np.linalg.inv(P @ R) @ np.stack([u.ravel(), v.ravel(), np.ones(u.size)])
    behind = (rays[2] <= 1e-3 * np.linalg.norm(rays, axis=0)).reshape(h, w)
    mx = mx * scale_x / 1024
    my = my * scale_y / 1024
    mx[behind] = np.nan
    my[behind] = np.nan
    with open(out_file, "wb") as fh:
        fh.write(mx.astype(np.float32).tobytes())
        fh.write(my.astype(np.float32).tobytes())


if __name__ == "__main__":
    main()
