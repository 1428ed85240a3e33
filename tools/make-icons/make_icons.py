#!/usr/bin/env python3
"""Draws the Orvex application icon and writes every file the build ships.

The icon is a dark rounded square with a green ring open at the top right and
a short bar below it: a screen seen edge-on under a status light. It is drawn
procedurally with 4x4 supersampling, so the files can be regenerated exactly:

    python3 tools/make-icons/make_icons.py icons/
"""
import math
import struct
import sys
import zlib
from pathlib import Path

BACKGROUND = (7, 8, 8)
ACCENT = (30, 215, 96)
RIM = (40, 46, 44)


def coverage_rounded_square(x, y, size, radius):
    # Signed-distance test of a rounded square filling the canvas with a margin.
    margin = size * 0.06
    half = size / 2 - margin
    cx, cy = abs(x - size / 2), abs(y - size / 2)
    qx, qy = cx - (half - radius), cy - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - radius
    return outside <= 0, outside


def pixel(size, x, y):
    inside, distance = coverage_rounded_square(x, y, size, size * 0.22)
    if not inside:
        return None
    colour = BACKGROUND
    if distance > -size * 0.025:
        colour = RIM
    # The ring, open between 20 and 70 degrees (top right).
    cx, cy = size / 2, size * 0.46
    r = math.hypot(x - cx, y - cy)
    angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
    outer, inner = size * 0.30, size * 0.21
    if inner <= r <= outer and not (20 <= angle <= 70):
        colour = ACCENT
    # The status light in the ring's gap.
    lx, ly = cx + size * 0.255 * math.cos(math.radians(45)), cy - size * 0.255 * math.sin(math.radians(45))
    if math.hypot(x - lx, y - ly) <= size * 0.045:
        colour = ACCENT
    # The bar below the ring.
    if abs(x - cx) <= size * 0.22 and size * 0.80 <= y <= size * 0.84:
        colour = ACCENT
    return colour


def render(size):
    samples = 4
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            r = g = b = a = 0
            for sj in range(samples):
                for si in range(samples):
                    c = pixel(size, i + (si + 0.5) / samples, j + (sj + 0.5) / samples)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            count = samples * samples
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // count))
            else:
                row += bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    return rows


def png(size):
    rows = render(size)
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in zip(sizes, images):
        dimension = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", len(data) + 8) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    target = Path(sys.argv[1] if len(sys.argv) > 1 else "icons")
    target.mkdir(parents=True, exist_ok=True)
    (target / "32x32.png").write_bytes(png(32))
    (target / "128x128.png").write_bytes(png(128))
    (target / "128x128@2x.png").write_bytes(png(256))
    (target / "icon.ico").write_bytes(ico([16, 24, 32, 48, 64, 256]))
    (target / "icon.icns").write_bytes(
        icns([(b"icp4", png(16)), (b"icp5", png(32)), (b"ic07", png(128)), (b"ic08", png(256)), (b"ic09", png(512))]))


if __name__ == "__main__":
    main()
