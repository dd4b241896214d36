#!/usr/bin/env python3
"""Draws the interface icons (cog, bolt, tank, pause, fire, joystick pad and knob) as PNG
files under assets/ui/. White shapes on transparent ground: the interface tints them.
Run it again after changing a shape; the PNGs are committed."""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(__file__), '..', '..', 'assets', 'ui')
SIZE = 96
SAMPLES = 4  # per axis, for smooth edges


def write_png(path, size, alpha_rows):
    raw = bytearray()
    for row in alpha_rows:
        raw.append(0)
        for a in row:
            raw += bytes((255, 255, 255, a))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(bytes(raw), 9)) + chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


def render(inside):
    """inside(x, y) with x, y in -1..1 (y up) -> coverage 0..1 per pixel."""
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            hits = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = ((px + (sx + 0.5) / SAMPLES) / SIZE) * 2 - 1
                    y = 1 - ((py + (sy + 0.5) / SAMPLES) / SIZE) * 2
                    hits += 1 if inside(x, y) else 0
            row.append(round(255 * hits / (SAMPLES * SAMPLES)))
        rows.append(row)
    return rows


def cog(x, y):
    r = math.hypot(x, y)
    a = math.atan2(y, x)
    teeth = 10
    tooth = 0.5 + 0.5 * math.cos(a * teeth)
    outer = 0.80 + 0.16 * (1 if tooth > 0.45 else 0)
    return 0.30 < r < outer


def bolt(x, y):
    # A hex nut seen from above.
    r = math.hypot(x, y)
    a = math.atan2(y, x) % (math.pi / 3) - math.pi / 6
    return r * math.cos(a) < 0.85 and r > 0.34


def tank(x, y):
    body = -0.75 < x < 0.75 and -0.45 < y < -0.05
    tracks = -0.85 < x < 0.85 and -0.70 < y < -0.40
    wheels = any(math.hypot(x - cx, y + 0.55) < 0.16 for cx in (-0.6, -0.2, 0.2, 0.6))
    turret = math.hypot(x + 0.05, (y - 0.08) * 1.4) < 0.36 and y > -0.1
    barrel = 0.1 < x < 0.92 and 0.07 < y < 0.21
    return body or tracks or wheels or turret or barrel


def pause(x, y):
    return abs(y) < 0.6 and (0.15 < abs(x) < 0.45)


def fire(x, y):
    # A shell pointing up-right inside nothing: a bold crosshair.
    r = math.hypot(x, y)
    ring = 0.55 < r < 0.72
    cross = (abs(x) < 0.08 or abs(y) < 0.08) and r < 0.95 and not (r < 0.28)
    dot = r < 0.14
    return ring or cross or dot



def knob(x, y):
    return math.hypot(x, y) < 0.95


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, shape in [('cog', cog), ('bolt', bolt), ('tank', tank), ('pause', pause), ('fire', fire),
                        ('knob', knob)]:
        write_png(os.path.join(OUT, name + '.png'), SIZE, render(shape))


if __name__ == '__main__':
    main()
