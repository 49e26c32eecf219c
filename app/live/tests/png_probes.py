"""Checks points of a screen picture: png_probes.py PICTURE SCALE PROBE...
where each PROBE is X,Y,WANT in points (multiplied by SCALE for pixels)
and WANT is either #rrggbb or the path of a picture whose centre pixel is
the colour wanted. Prints one line per probe that does not match and exits
with 1 when there is one; pixels are decoded by ffmpeg."""
import struct
import subprocess
import sys


def decode(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path + ": not a PNG"
    width, height = struct.unpack(">II", head[16:24])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    return width, height, raw


def pixel(picture, x, y):
    width, _, raw = picture
    i = (y * width + x) * 3
    return "#%02x%02x%02x" % (raw[i], raw[i + 1], raw[i + 2])


screen = decode(sys.argv[1])
scale = float(sys.argv[2])
bad = 0
for probe in sys.argv[3:]:
    x, y, want = probe.split(",", 2)
    if not want.startswith("#"):
        image = decode(want)
        want = pixel(image, image[0] // 2, image[1] // 2)
    got = pixel(screen, int(float(x) * scale), int(float(y) * scale))
    if got != want.lower():
        print("%s,%s: %s, want %s (%s)" % (x, y, got, want, probe))
        bad += 1
sys.exit(1 if bad else 0)
