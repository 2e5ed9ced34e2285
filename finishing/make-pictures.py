#!/usr/bin/env python3
"""Draws the Finishing pane's stapling pictures: a sheet seen from above with its staples.

Run from this folder; writes the PNGs into Resources/.  Two families: the standard finisher
(Stapling_*.png) and the compact finisher of model 4820 (Corvel_*.png, a wider tray
outline and at most two staples).
"""
import struct
import zlib

W, H = 90, 110


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def canvas():
    return [[0, 0, 0, 0] * W for _ in range(H)]


def put(img, x, y, rgba):
    if 0 <= x < W and 0 <= y < H:
        img[y][4 * x:4 * x + 4] = rgba


def rect(img, x0, y0, x1, y1, rgba):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(img, x, y, rgba)


def sheet(img, tray):
    shadow, paper, edge = [0, 0, 0, 60], [255, 255, 255, 255], [90, 90, 90, 255]
    if tray:
        rect(img, 4, 92, 86, 104, [150, 160, 175, 255])
    rect(img, 17, 11, 79, 91, shadow)
    rect(img, 14, 8, 76, 88, edge)
    rect(img, 15, 9, 75, 87, paper)
    # text lines
    for y in range(20, 80, 7):
        rect(img, 22, y, 68 if y % 14 else 58, y + 2, [200, 205, 215, 255])


def staple(img, x, y, horizontal):
    steel = [40, 40, 48, 255]
    if horizontal:
        rect(img, x - 5, y - 1, x + 5, y + 1, steel)
    else:
        rect(img, x - 1, y - 5, x + 1, y + 5, steel)


def fold(img):
    rect(img, 44, 9, 46, 87, [120, 120, 140, 255])


POSITIONS = {
    "None": [],
    "UpperLeft": [(21, 15, True)],
    "UpperRight": [(69, 15, True)],
    "DualLeft": [(19, 30, False), (19, 66, False)],
    "DualTop": [(30, 13, True), (60, 13, True)],
    "Saddle": [(45, 30, False), (45, 66, False)],
}

for family, tray, names in (("Stapling", False, POSITIONS),
                            ("Corvel", True, ("None", "UpperLeft", "DualLeft", "Saddle"))):
    for name in names:
        img = canvas()
        sheet(img, tray)
        if name == "Saddle":
            fold(img)
        for x, y, horizontal in POSITIONS[name]:
            staple(img, x, y, horizontal)
        png(f"Resources/{family}_{name}.png", img)
