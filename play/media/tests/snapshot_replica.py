"""Independent checks of the snapshot writers, with numpy.

usage:
  snapshot_replica.py bmp PLANES WIDTH HEIGHT BITS OUT
      writes the pixel rows a BMP of the packed picture holds (last row
      first, blue-green-red[-0], rows padded to 4 bytes), converted with the
      13-bit BT.601 formula.
  snapshot_replica.py psnr PLANES WIDTH HEIGHT PPM
      prints the PSNR (dB) between the PPM (djpeg's decoding of a snapshot)
      and the picture as the JPEG should carry it: luma stretched to full
      range with (Y - 16) * 255 / 219, chroma as it is, each chroma sample
      over its 2 x 2 luma samples, JFIF YCbCr to RGB.

PLANES is the packed picture: Y, then U, then V, chroma planes of
(WIDTH + 1) / 2 by (HEIGHT + 1) / 2.
"""
import sys

import numpy as np


def planes(path, w, h):
    data = np.fromfile(path, dtype=np.uint8)
    cw, ch = (w + 1) // 2, (h + 1) // 2
    y = data[: w * h].reshape(h, w).astype(np.int64)
    u = data[w * h : w * h + cw * ch].reshape(ch, cw).astype(np.int64)
    v = data[w * h + cw * ch : w * h + 2 * cw * ch].reshape(ch, cw).astype(np.int64)
    # Each chroma sample over its 2 x 2 luma samples.
    u = np.repeat(np.repeat(u, 2, axis=0), 2, axis=1)[:h, :w]
    v = np.repeat(np.repeat(v, 2, axis=0), 2, axis=1)[:h, :w]
    return y, u, v


def bmp(path, w, h, bits, out):
    y, u, v = planes(path, w, h)
    luma = (y - 16) * 9535
    b = np.clip((luma + (u - 128) * 16531) >> 13, 0, 255)
    g = np.clip((luma - (u - 128) * 3203 - (v - 128) * 6660) >> 13, 0, 255)
    r = np.clip((luma + (v - 128) * 13074) >> 13, 0, 255)
    channels = [b, g, r] + ([np.zeros_like(b)] if bits == 32 else [])
    pixels = np.stack(channels, axis=-1).astype(np.uint8)[::-1]
    row = pixels.reshape(h, -1)
    pad = (-row.shape[1]) % 4
    row = np.concatenate([row, np.zeros((h, pad), dtype=np.uint8)], axis=1)
    row.tofile(out)


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos : pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos : pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    pos += 1
    w, h = int(fields[1]), int(fields[2])
    return np.frombuffer(data[pos : pos + w * h * 3], dtype=np.uint8).reshape(h, w, 3)


def psnr(path, w, h, ppm):
    y, u, v = planes(path, w, h)
    yf = np.clip(np.trunc((y - 16) * 255 / 219), 0, 255).astype(np.float64)
    cb = u - 128.0
    cr = v - 128.0
    r = yf + 1.402 * cr
    g = yf - 0.344136 * cb - 0.714136 * cr
    b = yf + 1.772 * cb
    want = np.clip(np.round(np.stack([r, g, b], axis=-1)), 0, 255)
    got = read_ppm(ppm).astype(np.float64)
    if got.shape != want.shape:
        print("shape %s != %s" % (got.shape, want.shape))
        sys.exit(1)
    mse = np.mean((got - want) ** 2)
    print("%.2f" % (99.0 if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)))


def main():
    mode = sys.argv[1]
    a = sys.argv[2:]
    if mode == "bmp":
        bmp(a[0], int(a[1]), int(a[2]), int(a[3]), a[4])
    else:
        psnr(a[0], int(a[1]), int(a[2]), a[3])


if __name__ == "__main__":
    main()
