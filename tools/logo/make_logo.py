#!/usr/bin/env python3
"""Draws the Kestrune maker logo, a 128 x 128 RGBA PNG, with the Python standard library only.

The mark: a strobe ring of twelve lit segments around a dark disc, and a bold "K" whose lower
leg runs out through the ring. Every pixel is the average of 6 x 6 samples, so the edges are
smooth; the background stays transparent because the window header draws the logo's shadow from
its alpha channel. The output is byte-for-byte reproducible.

    python3 tools/logo/make_logo.py resources/kestrune_logo_small.png
"""

import math
import struct
import sys
import zlib

SIZE = 128
SAMPLES = 6  # per axis, per pixel
CENTRE = SIZE / 2.0

# The plug-in's own palette (0xRRGGBB).
LIME = (0xB6, 0xFF, 0x1A)
VIOLET_LIGHT = (0xB0, 0x7B, 0xFF)
VIOLET_DEEP = (0x52, 0x1D, 0x83)
DISC = (0x19, 0x1B, 0x20)
RIM = (0x3C, 0x41, 0x4C)

RING_OUTER = 60.0
RING_INNER = 49.0
DISC_RADIUS = 45.0
SEGMENTS = 12
SEGMENT_DUTY = 0.62  # lit fraction of each segment's angle


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def sample(x, y):
    """The colour (r, g, b) and coverage (0 or 1) at one sample point; later layers cover earlier ones."""
    r = math.hypot(x - CENTRE, y - CENTRE)
    colour, alpha = (0, 0, 0), 0.0

    # Strobe ring: lit segments in violet, fading toward the deep tone at the inner edge.
    if RING_INNER <= r <= RING_OUTER:
        angle = (math.atan2(y - CENTRE, x - CENTRE) / (2.0 * math.pi)) % 1.0
        if (angle * SEGMENTS) % 1.0 < SEGMENT_DUTY:
            k = (r - RING_INNER) / (RING_OUTER - RING_INNER)
            colour = tuple(int(d + (l - d) * k) for d, l in zip(VIOLET_DEEP, VIOLET_LIGHT))
            alpha = 1.0

    # Dark disc with a thin light rim.
    if r <= DISC_RADIUS:
        colour, alpha = (RIM if r > DISC_RADIUS - 2.0 else DISC), 1.0

    # The "K": a stem and two legs drawn as thick strokes.
    stem = abs(x - 47.0) <= 6.0 and 36.0 <= y <= 92.0
    upper = distance_to_segment(x, y, 52.0, 66.0, 80.0, 36.0) <= 6.0
    lower = distance_to_segment(x, y, 58.0, 60.0, 96.0, 104.0) <= 6.0 and r <= RING_OUTER + 3.0
    if stem or upper or lower:
        colour, alpha = LIME, 1.0

    return colour, alpha


def render():
    rows = []
    step = 1.0 / SAMPLES
    for py in range(SIZE):
        row = bytearray([0])  # PNG filter type 0 for every row
        for px in range(SIZE):
            acc_r = acc_g = acc_b = acc_a = 0.0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    (r, g, b), a = sample(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    acc_r += r * a
                    acc_g += g * a
                    acc_b += b * a
                    acc_a += a
            n = SAMPLES * SAMPLES
            if acc_a > 0.0:
                # Colours were summed premultiplied; store them straight, as PNG expects.
                row += bytes((round(acc_r / acc_a), round(acc_g / acc_a), round(acc_b / acc_a), round(255.0 * acc_a / n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(pixels):
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9))
            + chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_logo.py OUTPUT.png")
    with open(sys.argv[1], "wb") as f:
        f.write(png(render()))


if __name__ == "__main__":
    main()
