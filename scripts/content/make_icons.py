#!/usr/bin/env python3
"""Draws the interface icons (cog, bolt, tank, pause, fire, joystick pad and knob, and the
menu's lock, star, music, play, players, info, power, back and sliders) as PNG files under
assets/ui/. White shapes on transparent ground: the interface tints them.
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


def lock(x, y):
    # A padlock: a rounded body and a shackle above it.
    body = math.hypot(max(abs(x) - 0.42, 0), max(abs(y + 0.36) - 0.28, 0)) < 0.14
    ring = math.hypot(x, y - 0.12)
    shackle = 0.27 < ring < 0.43 and y > 0.06
    keyhole = math.hypot(x, y + 0.27) < 0.11 or (abs(x) < 0.045 and -0.6 < y < -0.3)
    return (body and not keyhole) or shackle


def star(x, y):
    # A five-pointed star: inside the ten-cornered outline (points up).
    corners = []
    for i in range(10):
        r = 0.95 if i % 2 == 0 else 0.40
        a = math.pi / 2 + i * math.pi / 5
        corners.append((r * math.cos(a), r * math.sin(a) - 0.06))
    inside = False
    for i in range(10):
        (x1, y1), (x2, y2) = corners[i], corners[(i + 1) % 10]
        if (y1 > y) != (y2 > y) and x < x1 + (y - y1) * (x2 - x1) / (y2 - y1):
            inside = not inside
    return inside


def music(x, y):
    # Two eighth notes joined by a beam.
    heads = math.hypot((x + 0.45) * 1.0, (y + 0.55) * 1.3) < 0.24 or math.hypot((x - 0.45), (y + 0.4) * 1.3) < 0.24
    stems = (-0.27 < x < -0.15 and -0.55 < y < 0.6) or (0.63 < x < 0.75 and -0.4 < y < 0.75)
    beam = -0.27 < x < 0.75 and 0.45 + (x + 0.27) * 0.15 < y < 0.72 + (x + 0.27) * 0.15
    return heads or stems or beam


def play(x, y):
    # A triangle pointing right.
    return x > -0.55 and abs(y) < (0.75 - 0.75 * (x + 0.55) / 1.4)


def players(x, y):
    # Two people: heads and shoulders.
    def person(cx, cy, s):
        head = math.hypot(x - cx, y - (cy + 0.42 * s)) < 0.26 * s
        shoulders = math.hypot((x - cx) / 1.15, y - (cy - 0.35 * s)) < 0.5 * s and y > cy - 0.55 * s
        return head or shoulders
    return person(0.3, -0.05, 0.85) or (person(-0.32, 0.05, 0.95) and not
                                        math.hypot((x - 0.3) / 1.15, y + 0.35) < 0.55)


def info(x, y):
    r = math.hypot(x, y)
    ring = 0.72 < r < 0.92
    dot = math.hypot(x, y - 0.36) < 0.12
    bar = abs(x) < 0.09 and -0.5 < y < 0.16
    return ring or dot or bar


def power(x, y):
    r = math.hypot(x, y)
    a = math.degrees(math.atan2(x, y))
    arc = 0.5 < r < 0.7 and abs(a) > 38
    bar = abs(x) < 0.1 and 0.0 < y < 0.9
    return arc or bar


def back(x, y):
    # An arrow pointing left.
    head = x < 0.0 and abs(y) < (x + 0.8) * 0.95 and x > -0.8
    shaft = -0.1 < x < 0.75 and abs(y) < 0.16
    return head or shaft


def sliders(x, y):
    # Three horizontal tracks with knobs at different places.
    out = False
    for cy, kx in ((0.55, -0.3), (0.0, 0.35), (-0.55, -0.05)):
        track = abs(y - cy) < 0.06 and abs(x) < 0.85
        knob = math.hypot(x - kx, y - cy) < 0.2
        out = out or track or knob
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, shape in [('cog', cog), ('bolt', bolt), ('tank', tank), ('pause', pause), ('fire', fire),
                        ('knob', knob), ('lock', lock), ('star', star), ('music', music), ('play', play),
                        ('players', players), ('info', info), ('power', power), ('back', back),
                        ('sliders', sliders)]:
        write_png(os.path.join(OUT, name + '.png'), SIZE, render(shape))


if __name__ == '__main__':
    main()
