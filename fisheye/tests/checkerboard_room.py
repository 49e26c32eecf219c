"""A checkerboard on the floor under a ceiling fisheye camera, rendered with an
equidistant lens (f = 2R / pi: 90 degrees on the circle's rim), and the check
that a dewarped view shows its edges straight.

  checkerboard_room.py render W H R THETA PHI OUT_FILE
      Writes the W x H luma plane of the fisheye picture (circle of radius R
      centred in the picture). The board lies on the plane one unit below the
      lens, centred where the view (THETA, PHI in 1/1024 degree, as the phone
      view holds them) looks, its rows along the view's horizontal.
  checkerboard_room.py check W H R THETA PHI IN_FILE VIEW_W VIEW_H
      Finds the board's inner corners in the dewarped VIEW_W x VIEW_H luma
      plane IN_FILE, fits a line through each row and column of corners and
      prints "corners N residual D fisheye_residual F": D the largest distance
      of a corner from its line in the view, F the same for the board's
      corners as the fisheye picture shows them.
"""
import math
import sys

import cv2
import numpy as np

SQUARES = (10, 8)
SIZE = 0.2
INNER = (SQUARES[0] - 1, SQUARES[1] - 1)


def board_frame(theta, phi):
    a = math.radians(theta / 1024)
    b = math.radians(phi / 1024)
    forward = np.array([math.cos(a) * math.cos(b), -math.cos(a) * math.sin(b), math.sin(a)])
    centre = forward[:2] / forward[2]
    along = np.array([math.sin(b), math.cos(b)])
    across = np.array([math.cos(b), -math.sin(b)])
    return centre, along, across


def render(w, h, r, theta, phi, out_file):
    centre, along, across = board_frame(theta, phi)
    f = 2 * r / math.pi
    n = 3  # samples per pixel and axis
    acc = np.zeros((h, w))
    for sy in range(n):
        for sx in range(n):
            x, y = np.meshgrid(np.arange(w) + (sx + 0.5) / n - 0.5, np.arange(h) + (sy + 0.5) / n - 0.5)
            dx, dy = x - w / 2, y - h / 2
            t = np.hypot(dx, dy) / f
            psi = np.arctan2(dy, dx)
            with np.errstate(invalid="ignore", divide="ignore"):
                px, py = np.tan(t) * np.cos(psi), np.tan(t) * np.sin(psi)
            rel = np.stack([px - centre[0], py - centre[1]], axis=-1)
            u, v = rel @ along, rel @ across
            on = (np.abs(u) < SQUARES[0] * SIZE / 2) & (np.abs(v) < SQUARES[1] * SIZE / 2) & (t < math.pi / 2 - 0.02)
            dark = (np.floor(u / SIZE) + np.floor(v / SIZE)).astype(np.int64) & 1
            value = np.where(on, np.where(dark == 1, 30.0, 225.0), 170.0)
            value[t >= math.pi / 2] = 0.0
            acc += value
    (acc / (n * n)).round().astype(np.uint8).tofile(out_file)


def line_residual(points):
    worst = 0.0
    for line in points:
        c = line - line.mean(axis=0)
        _, _, vt = np.linalg.svd(c)
        worst = max(worst, np.abs(c @ vt[1]).max())
    return worst


def residual_of_grid(grid):
    return max(line_residual(grid), line_residual(grid.transpose(1, 0, 2)))


def check(w, h, r, theta, phi, in_file, vw, vh):
    view = np.fromfile(in_file, dtype=np.uint8).reshape(vh, vw)
    found, corners = cv2.findChessboardCorners(view, INNER, flags=cv2.CALIB_CB_ADAPTIVE_THRESH)
    if not found:
        print("corners 0 residual inf fisheye_residual 0")
        return
    corners = cv2.cornerSubPix(view, corners, (5, 5), (-1, -1),
                               (cv2.TERM_CRITERIA_EPS + cv2.TERM_CRITERIA_MAX_ITER, 50, 0.01))
    grid = corners.reshape(INNER[1], INNER[0], 2)
    # The same corners in the fisheye picture.
    centre, along, across = board_frame(theta, phi)
    f = 2 * r / math.pi
    fish = np.zeros((INNER[1], INNER[0], 2))
    for j in range(INNER[1]):
        for i in range(INNER[0]):
            u = (i + 1 - SQUARES[0] / 2) * SIZE
            v = (j + 1 - SQUARES[1] / 2) * SIZE
            p = centre + u * along + v * across
            t = math.atan(math.hypot(p[0], p[1]))
            psi = math.atan2(p[1], p[0])
            fish[j, i] = (w / 2 + f * t * math.cos(psi), h / 2 + f * t * math.sin(psi))
    print("corners %d residual %.3f fisheye_residual %.3f" % (len(corners), residual_of_grid(grid),
                                                             residual_of_grid(fish)))


def main():
    if sys.argv[1] == "render":
        w, h, r, theta, phi = map(int, sys.argv[2:7])
        render(w, h, r, theta, phi, sys.argv[7])
    else:
        w, h, r, theta, phi = map(int, sys.argv[2:7])
        check(w, h, r, theta, phi, sys.argv[7], int(sys.argv[8]), int(sys.argv[9]))


if __name__ == "__main__":
    main()
