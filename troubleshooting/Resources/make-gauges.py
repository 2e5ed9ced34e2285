#!/usr/bin/env python3
"""Draws the toner gauge pictures of the Troubleshooting pane (PNG, RGBA) into this folder.

Colour gauge: colorbase.png (68 x 35) with four slots at x 7, 22, 37 and 52, and one bar
picture per toner (10 x 31).  Monochrome gauge: consbasemono.png (54 x 35) with a toner
cartridge outline at the left and one slot at x 38, and blackbarmono.png (10 x 31).  Bars stand
1 pixel above the bottom edge.  Run it again after changing the drawing; the pictures are kept
in the tree.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def png(name, width, height, pixel):
    rows = b""
    for y in range(height):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    data = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


FRAME = (96, 96, 96, 255)
FACE = (236, 236, 236, 255)
SLOT = (190, 190, 190, 255)
BAR_W, BAR_H = 10, 31


def base(width, height, slots, cartridge):
    def pixel(x, y):
        if x in (0, width - 1) or y in (0, height - 1):
            return FRAME
        for sx in slots:  # a slot: the bar's rectangle, one pixel above the bottom edge
            if sx <= x < sx + BAR_W and height - 1 - BAR_H <= y < height - 1:
                return SLOT
        if cartridge and 6 <= x <= 30 and 10 <= y <= 26:
            edge = x in (6, 30) or y in (10, 26)
            return FRAME if edge else (60, 60, 60, 255) if 12 <= x <= 24 and 15 <= y <= 21 else FACE
        return FACE
    return pixel


def bar(colour):
    dark = tuple(max(0, c - 60) for c in colour[:3]) + (255,)
    def pixel(x, y):
        return dark if x in (0, BAR_W - 1) or y == 0 else colour
    return pixel


png("colorbase.png", 68, 35, base(68, 35, (7, 22, 37, 52), False))
png("consbasemono.png", 54, 35, base(54, 35, (38,), True))
for name, colour in (("cyanbar.png", (0, 174, 239, 255)), ("magentabar.png", (236, 0, 140, 255)),
                     ("yellowbar.png", (255, 226, 0, 255)), ("blackbar.png", (35, 31, 32, 255)),
                     ("blackbarmono.png", (35, 31, 32, 255))):
    png(name, BAR_W, BAR_H, bar(colour))
