"""Prints "WIDTH HEIGHT COLOURS" of each picture named, one line each: its
size (from the PNG header) and the number of distinct colours, the pixels
decoded by ffmpeg and counted with numpy (the test's judge that a screen
picture is not one flat colour)."""
import struct
import subprocess
import sys

import numpy

for path in sys.argv[1:]:
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", "not a PNG"
    width, height = struct.unpack(">II", head[16:24])
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
                         check=True, capture_output=True).stdout
    rgb = numpy.frombuffer(raw, dtype=numpy.uint8).reshape(height * width, 3).astype(numpy.uint32)
    packed = (rgb[:, 0] << 16) | (rgb[:, 1] << 8) | rgb[:, 2]
    print(width, height, len(numpy.unique(packed)))
