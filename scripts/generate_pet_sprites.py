#!/usr/bin/env python3
"""Draws the pet's twelve sprite sheets (standard library only).

Each sheet is a grid of 10 x 10 cells of 64 px inside a 2-px transparent margin (644 x 644 px,
RGBA). Frame k lies in band k // 10 counted from the bottom, column k % 10, so frame 0 is the
bottom-left cell. Run from the repository root:

    python3 scripts/generate_pet_sprites.py Corvanta/Notch/Resources/pet
"""

import math
import os
import struct
import sys
import zlib

CELL = 64
GRID = 10
MARGIN = 2
SIZE = GRID * CELL + 2 * MARGIN
FRAMES = GRID * GRID

FUR = (238, 236, 242, 255)
SHADE = (205, 200, 214, 255)
PINK = (244, 160, 186, 255)
EYE = (40, 36, 48, 255)
RED = (230, 70, 100, 255)
ORANGE = (245, 140, 40, 255)
GREEN = (80, 170, 90, 255)
SCREEN = (70, 110, 190, 255)
ZED = (150, 170, 230, 255)

ACTIONS = ["idle", "run", "sleep", "eat", "jump", "liedown", "love", "sit", "surprise", "walk", "wave", "work"]


def ellipse(cx, cy, rx, ry):
    return lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1.0


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def heart(cx, cy, s):
    def inside(x, y):
        u = (x - cx) / s
        v = -(y - cy) / s
        return (u * u + v * v - 1) ** 3 - u * u * v * v * v <= 0
    return inside


def shapes(action, k):
    """The shapes of frame k, drawn in order (later ones on top)."""
    phase = 2 * math.pi * k / FRAMES * 4  # four strides per sheet
    dx = dy = 0.0
    body_ry, body_rx, head_dy, ear_len, ear_tilt = 12, 16, 0, 9, 0.0
    eyes_closed = big_eyes = False
    extra = []
    if action == "idle":
        dy = math.sin(phase) * 1.0
    elif action in ("run", "walk"):
        amplitude = 6 if action == "run" else 3
        dx = math.sin(phase) * amplitude
        dy = -abs(math.sin(phase * 2)) * (4 if action == "run" else 2)
    elif action == "sleep":
        body_ry, head_dy, ear_tilt, eyes_closed = 10, 8, 0.6, True
        zx = 50 + math.sin(phase) * 2
        zy = 12 - (k % 25) * 0.3
        extra.append((rect(zx - 3, zy - 3, zx + 3, zy - 2), ZED))
        extra.append((rect(zx - 3, zy + 2, zx + 3, zy + 3), ZED))
        extra.append((lambda x, y, zx=zx, zy=zy: abs((x - zx) + (y - zy)) <= 0.8 and abs(x - zx) <= 3, ZED))
    elif action == "eat":
        head_dy = 3 + math.sin(phase * 2) * 2
        extra.append((ellipse(52, 44 + head_dy / 2, 6, 2.5), ORANGE))
        extra.append((ellipse(59, 42 + head_dy / 2, 2, 3), GREEN))
    elif action == "jump":
        dy = -abs(math.sin(phase)) * 14
    elif action == "liedown":
        body_ry, body_rx, head_dy, ear_tilt = 8, 20, 10, 1.0
    elif action == "love":
        dy = math.sin(phase) * 1.0
        size = 5 + math.sin(phase * 2) * 1.5
        extra.append((heart(52, 10, size), RED))
    elif action == "sit":
        body_ry, body_rx, head_dy = 14, 13, -2
    elif action == "surprise":
        dy = -abs(math.sin(phase)) * 3
        ear_len, big_eyes = 12, True
    elif action == "wave":
        paw_angle = math.sin(phase * 2) * 0.8
        px = 48 + math.cos(paw_angle) * 8
        py = 34 - math.sin(paw_angle) * 8
        extra.append((ellipse(px, py, 3, 3), FUR))
    elif action == "work":
        head_dy = 2 + (1 if k % 4 < 2 else 0)
        extra.append((rect(44, 40, 60, 50), SHADE))
        extra.append((rect(46, 41, 58, 48), SCREEN))

    cx, cy = 30 + dx, 44 + dy
    hx, hy = cx + 10, cy - 16 + head_dy
    ears = []
    for offset in (-4, 3):
        ex = hx + offset + ear_tilt * 6
        ey = hy - 8 - ear_len / 2 + ear_tilt * 4
        ears.append((ellipse(ex, ey, 3 + ear_tilt, ear_len), FUR))
        ears.append((ellipse(ex, ey + 1, 1.4, ear_len - 3), PINK))
    eye = ellipse(hx + 4, hy - 1, 2.2 if big_eyes else 1.4, 2.6 if big_eyes else 1.6)
    if eyes_closed:
        eye = rect(hx + 2, hy, hx + 6, hy + 0.8)
    return ears + [
        (ellipse(cx - body_rx + 1, cy + 2, 4, 4), SHADE),
        (ellipse(cx, cy, body_rx, body_ry), FUR),
        (ellipse(cx + 2, cy + body_ry - 2, 6, 3), SHADE),
        (ellipse(hx, hy, 10, 9), FUR),
        (eye, EYE),
        (ellipse(hx + 9, hy + 2, 1.4, 1.2), PINK),
    ] + extra


def draw_sheet(action):
    pixels = bytearray(SIZE * SIZE * 4)
    for k in range(FRAMES):
        band, column = k // GRID + 1, k % GRID
        left = MARGIN + column * CELL
        top = SIZE - MARGIN - band * CELL
        frame = shapes(action, k)
        for y in range(CELL):
            row = (top + y) * SIZE
            for x in range(CELL):
                colour = None
                for inside, fill in frame:
                    if inside(x + 0.5, y + 0.5):
                        colour = fill
                if colour:
                    offset = (row + left + x) * 4
                    pixels[offset:offset + 4] = bytes(colour)
    return pixels


def write_png(path, pixels):
    raw = b"".join(b"\x00" + bytes(pixels[y * SIZE * 4:(y + 1) * SIZE * 4]) for y in range(SIZE))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                  chunk(b"IEND", b""))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "Corvanta/Notch/Resources/pet"
    os.makedirs(folder, exist_ok=True)
    for action in ACTIONS:
        write_png(os.path.join(folder, "rabbit_%s.png" % action), draw_sheet(action))


if __name__ == "__main__":
    main()
