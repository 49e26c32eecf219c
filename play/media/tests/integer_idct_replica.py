#!/usr/bin/env python3
"""Integer inverse DCT written out from its published factorisation
(constants 2048*sqrt(2)*cos(k*pi/16), 181/256 for 1/sqrt(2)), rows then
columns, samples clamped to 0..255. Reads blocks of 64 signed 16-bit
little-endian coefficients (raster order) from the file named first and
writes 64 sample bytes per block to the file named second."""
import struct
import sys

W1, W2, W3, W5, W6, W7 = 2841, 2676, 2408, 1609, 1108, 565


def row(b):
    x1 = b[4] << 11
    x2, x3, x4, x5, x6, x7 = b[6], b[2], b[1], b[7], b[5], b[3]
    if not (x1 | x2 | x3 | x4 | x5 | x6 | x7):
        return [b[0] << 3] * 8
    x0 = (b[0] << 11) + 128
    x8 = W7 * (x4 + x5)
    x4, x5 = x8 + (W1 - W7) * x4, x8 - (W1 + W7) * x5
    x8 = W3 * (x6 + x7)
    x6, x7 = x8 - (W3 - W5) * x6, x8 - (W3 + W5) * x7
    x8, x0 = x0 + x1, x0 - x1
    x1 = W6 * (x3 + x2)
    x2, x3 = x1 - (W2 + W6) * x2, x1 + (W2 - W6) * x3
    x1, x4 = x4 + x6, x4 - x6
    x6, x5 = x5 + x7, x5 - x7
    x7, x8 = x8 + x3, x8 - x3
    x3, x0 = x0 + x2, x0 - x2
    x2 = (181 * (x4 + x5) + 128) >> 8
    x4 = (181 * (x4 - x5) + 128) >> 8
    out = [(x7 + x1) >> 8, (x3 + x2) >> 8, (x0 + x4) >> 8, (x8 + x6) >> 8,
           (x8 - x6) >> 8, (x0 - x4) >> 8, (x3 - x2) >> 8, (x7 - x1) >> 8]
    # The row results are kept in 16 bits.
    return [((v + 32768) & 0xFFFF) - 32768 for v in out]


def column(c):
    x1 = c[4] << 8
    x2, x3, x4, x5, x6, x7 = c[6], c[2], c[1], c[7], c[5], c[3]
    x0 = (c[0] << 8) + 8192
    x8 = W7 * (x4 + x5) + 4
    x4, x5 = (x8 + (W1 - W7) * x4) >> 3, (x8 - (W1 + W7) * x5) >> 3
    x8 = W3 * (x6 + x7) + 4
    x6, x7 = (x8 - (W3 - W5) * x6) >> 3, (x8 - (W3 + W5) * x7) >> 3
    x8, x0 = x0 + x1, x0 - x1
    x1 = W6 * (x3 + x2) + 4
    x2, x3 = (x1 - (W2 + W6) * x2) >> 3, (x1 + (W2 - W6) * x3) >> 3
    x1, x4 = x4 + x6, x4 - x6
    x6, x5 = x5 + x7, x5 - x7
    x7, x8 = x8 + x3, x8 - x3
    x3, x0 = x0 + x2, x0 - x2
    x2 = (181 * (x4 + x5) + 128) >> 8
    x4 = (181 * (x4 - x5) + 128) >> 8
    out = [(x7 + x1) >> 14, (x3 + x2) >> 14, (x0 + x4) >> 14, (x8 + x6) >> 14,
           (x8 - x6) >> 14, (x0 - x4) >> 14, (x3 - x2) >> 14, (x7 - x1) >> 14]
    return [min(max(v, 0), 255) for v in out]


def main():
    data = open(sys.argv[1], 'rb').read()
    out = bytearray()
    for at in range(0, len(data) - 127, 128):
        blk = list(struct.unpack('<64h', data[at:at + 128]))
        rows = [row(blk[8 * r:8 * r + 8]) for r in range(8)]
        cols = [column([rows[r][c] for r in range(8)]) for c in range(8)]
        out += bytes(cols[c][r] for r in range(8) for c in range(8))
    open(sys.argv[2], 'wb').write(out)


main()
