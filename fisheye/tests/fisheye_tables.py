"""The library's trigonometric tables, recomputed independently: each entry
is 16384 times the exact value, truncated toward zero (values that are whole
numbers in exact arithmetic taken as such)."""
import math


def table(f, n):
    out = []
    for i in range(n):
        v = 16384 * f(i)
        k = round(v)
        out.append(k if abs(v - k) < 1e-6 else math.trunc(v))
    return out


COS = table(lambda i: math.cos(math.radians(i / 16)), 5761)
SIN = table(lambda i: math.sin(math.radians(i / 16)), 5761)
TAN = table(lambda i: math.tan(math.radians((i - 1424) / 16)), 2849)
ACOS = table(lambda i: math.acos((i - 1024) / 1024) / math.pi, 2049)
