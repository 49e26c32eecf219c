"""Checks points of a screen picture: png_probes.py PICTURE SCALE PROBE...
where each PROBE is X,Y,WANT in points (multiplied by SCALE for pixels)
and WANT is either #rrggbb or the path of a picture drawn centred on X,Y at
its own size: the spot of one opaque colour (3 x 3 pixels) nearest the
picture's centre gives the colour wanted and where on the screen to look.
Prints one line per probe that does not match and exits with 1 when there is
one; pixels are decoded by ffmpeg."""
import struct
import subprocess
import sys


def decode(path, pix_fmt="rgb24"):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", path + ": not a PNG"
    width, height = struct.unpack(">II", head[16:24])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", pix_fmt, "-"],
                         check=True, capture_output=True).stdout
    return width, height, raw


def solid_spot(path):
    """(dx, dy, colour): the offset in pixels from the picture's centre of the
    nearest pixel whose 3 x 3 neighbourhood is opaque and of one colour; a
    spot of the drawing is taken before one of the plate under it (the
    picture's commonest colour)."""
    width, height, raw = decode(path, "rgba")

    def at(x, y):
        i = (y * width + x) * 4
        return raw[i:i + 4]

    counts = {}
    for i in range(0, len(raw), 4):
        if raw[i + 3] == 255:
            counts[raw[i:i + 4]] = counts.get(raw[i:i + 4], 0) + 1
    plate = max(counts, key=counts.get) if counts else None
    best = None
    for y in range(1, height - 1):
        for x in range(1, width - 1):
            c = at(x, y)
            if c[3] != 255 or any(at(x + i, y + j) != c for i in (-1, 0, 1) for j in (-1, 0, 1)):
                continue
            dx, dy = x + 0.5 - width / 2, y + 0.5 - height / 2
            rank = (c == plate, dx * dx + dy * dy)
            if best is None or rank < best[0]:
                best = (rank, dx, dy, "#%02x%02x%02x" % (c[0], c[1], c[2]))
    assert best, path + ": no opaque spot of one colour"
    return best[1:]


def pixel(picture, x, y):
    width, _, raw = picture
    i = (y * width + x) * 3
    return "#%02x%02x%02x" % (raw[i], raw[i + 1], raw[i + 2])


screen = decode(sys.argv[1])
scale = float(sys.argv[2])
bad = 0
for probe in sys.argv[3:]:
    x, y, want = probe.split(",", 2)
    x, y = float(x), float(y)
    if not want.startswith("#"):
        own = 2.0 if "@2x" in want else 1.0
        dx, dy, want = solid_spot(want)
        x, y = x + dx / own, y + dy / own
    got = pixel(screen, int(x * scale), int(y * scale))
    if got != want.lower():
        print("%s,%s: %s, want %s (%s)" % (x, y, got, want, probe))
        bad += 1
sys.exit(1 if bad else 0)
