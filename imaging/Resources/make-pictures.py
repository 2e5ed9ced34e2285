#!/usr/bin/env python3
"""Draws the Imaging pane's pictures: the four sample images of the colour preview at both
sizes, and the gradient strips behind the six adjustment sliders.

The sample images show one sample page: a header band, a landscape photograph, a bar chart in
the six primary and secondary colours, a grey ramp, skin and sky patches and lines of text.
The four variants differ where a printer's output mode would change the print: "Baseline" is
the page as it is, "Graininess" adds fine noise, "EnhcImages" gives the photograph more
saturation and contrast, "EnhcGraphics" gives the chart and the header stronger colours.

Only the Python standard library is used.  Run it from anywhere; it writes next to itself:
    python3 imaging/Resources/make-pictures.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = [(128, 186), (230, 334)]
VARIANTS = ["Baseline", "Graininess", "EnhcImages", "EnhcGraphics"]


def clamp(x):
    return 0.0 if x < 0 else 1.0 if x > 1 else x


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def enhance(c, saturation, contrast):
    """More saturation (around the pixel's grey) and contrast (around mid grey)."""
    grey = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]
    c = tuple(grey + (x - grey) * saturation for x in c)
    return tuple(clamp(0.5 + (x - 0.5) * contrast) for x in c)


def photo(u, v):
    """The landscape, u and v from 0 to 1 inside the photograph's frame."""
    horizon = 0.55 + 0.08 * math.sin(u * 7.0) + 0.04 * math.sin(u * 17.0 + 1.0)
    if v < horizon:
        sky = mix((0.55, 0.75, 0.95), (0.15, 0.35, 0.75), 1.0 - v / horizon)
        d = math.hypot(u - 0.75, (v - 0.22) * 1.2)
        if d < 0.1:
            return (1.0, 0.86, 0.25)
        glow = max(0.0, 0.25 - d) * 2.0
        return mix(sky, (1.0, 0.9, 0.6), glow)
    far = 0.62 + 0.1 * math.sin(u * 4.0 + 2.0)
    if v < far:
        return mix((0.35, 0.45, 0.55), (0.25, 0.5, 0.3), (v - horizon) * 6.0)
    meadow = mix((0.35, 0.65, 0.2), (0.15, 0.4, 0.1), (v - far) / max(1e-6, 1.0 - far))
    # Red and yellow flowers scattered over the meadow.
    fx, fy = (u * 23.0) % 1.0, (v * 19.0 + u * 3.0) % 1.0
    if (fx - 0.5) ** 2 + (fy - 0.5) ** 2 < 0.04 and v > 0.75:
        return (0.85, 0.1, 0.15) if int(u * 23.0) % 2 else (0.95, 0.8, 0.1)
    return meadow


CHART = [(0.9, 0.1, 0.1), (0.1, 0.7, 0.2), (0.1, 0.25, 0.85),
         (0.0, 0.65, 0.85), (0.85, 0.1, 0.6), (0.95, 0.85, 0.1)]


def page(x, y, variant):
    """Colour of page point (x, y), both from 0 to 1, as (r, g, b, region)."""
    white = (1.0, 1.0, 1.0)
    m = 0.06
    if x < m or x > 1 - m or y < 0.03 or y > 0.97:
        return white, "paper"
    # Header band with the title as a light bar.
    if y < 0.09:
        if 0.1 < x < 0.55 and 0.045 < y < 0.065:
            return (0.95, 0.95, 1.0), "graphics"
        return mix((0.1, 0.2, 0.55), (0.5, 0.1, 0.45), (x - m) / (1 - 2 * m)), "graphics"
    # Photograph.
    if 0.11 < y < 0.45:
        return photo((x - m) / (1 - 2 * m), (y - 0.11) / 0.34), "photo"
    # Bar chart on the left, text lines on the right.
    if 0.48 < y < 0.72:
        if x < 0.5:
            if y > 0.705:
                return (0.2, 0.2, 0.2), "graphics"  # axis
            i = int((x - m) / ((0.5 - m) / 6))
            left = m + i * (0.5 - m) / 6
            height = [0.7, 0.45, 0.9, 0.6, 0.8, 0.5][min(i, 5)]
            if left + 0.008 < x < left + (0.5 - m) / 6 - 0.008 and y > 0.705 - 0.2 * height:
                return CHART[min(i, 5)], "graphics"
            return white, "paper"
        line = (y - 0.48) / 0.03
        if 0.55 < x < 0.94 - 0.1 * ((int(line) * 7) % 3) and line % 1.0 < 0.45:
            return (0.25, 0.25, 0.25), "text"
        return white, "paper"
    # Grey ramp, then skin, sky and leaf patches.
    if 0.75 < y < 0.79:
        g = 1.0 - (x - m) / (1 - 2 * m)
        return (g, g, g), "graphics"
    if 0.81 < y < 0.87:
        patches = [(0.92, 0.72, 0.6), (0.78, 0.55, 0.42), (0.45, 0.65, 0.9), (0.3, 0.55, 0.2)]
        i = int((x - m) / ((1 - 2 * m) / 4))
        return patches[min(i, 3)], "photo"
    # Text block at the bottom.
    if 0.89 < y < 0.96:
        line = (y - 0.89) / 0.025
        if x < 0.94 - 0.15 * (int(line) % 2) and line % 1.0 < 0.45:
            return (0.2, 0.2, 0.2), "text"
    return white, "paper"


def noise(ix, iy):
    """Deterministic noise in -1 .. 1 per pixel."""
    h = (ix * 374761393 + iy * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((h ^ (h >> 16)) & 0xFFFF) / 32767.5 - 1.0


def render(width, height, variant):
    rows = []
    for iy in range(height):
        row = bytearray()
        for ix in range(width):
            acc = [0.0, 0.0, 0.0]
            # 2 x 2 samples per pixel smooth the edges.
            for sx, sy in ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)):
                c, region = page((ix + sx) / width, (iy + sy) / height, variant)
                if variant == "EnhcImages" and region == "photo":
                    c = enhance(c, 1.45, 1.2)
                if variant == "EnhcGraphics" and region in ("graphics", "text"):
                    c = enhance(c, 1.3, 1.25)
                for k in range(3):
                    acc[k] += c[k] / 4
            if variant == "Graininess":
                n = noise(ix, iy) * 0.09
                acc = [clamp(a + n * (1.0 - abs(a - 0.5))) for a in acc]
            row += bytes(int(clamp(a) * 255 + 0.5) for a in acc)
        rows.append(bytes(row))
    return rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + r for r in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def write_gif(path, columns, height):
    """A GIF whose every row has the given column colours (at most 256 of them)."""
    width = len(columns)
    palette = bytearray()
    for c in columns:
        palette += bytes(int(clamp(x) * 255 + 0.5) for x in c)
    palette += bytes(3 * (256 - width))
    # LZW without compression: 9-bit codes, a clear code before the table would grow past them.
    codes, bits, nbits = bytearray(), 0, 0

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            codes.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    pixels = list(range(width)) * height
    for i, p in enumerate(pixels):
        if i % 250 == 0:
            put(256)
        put(p)
    put(257)
    if nbits:
        codes.append(bits & 0xFF)
    data = bytearray()
    for i in range(0, len(codes), 255):
        block = codes[i:i + 255]
        data += bytes([len(block)]) + block
    gif = b"GIF89a" + struct.pack("<HHBBB", width, height, 0xF7, 0, 0) + palette
    gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0) + b"\x08" + data + b"\x00\x3b"
    with open(path, "wb") as f:
        f.write(gif)


GRADIENTS = {
    # Left end: the slider at -30; right end: at +30.
    "Lightness": ((0.97, 0.97, 0.97), (0.2, 0.2, 0.2)),
    "Saturation": ((0.55, 0.55, 0.55), (0.95, 0.35, 0.1)),
    "Contrast": ((0.55, 0.55, 0.55), (0.05, 0.05, 0.05)),
    "Cyan_Red": ((0.0, 0.7, 0.9), (0.9, 0.1, 0.1)),
    "Magenta_Green": ((0.85, 0.1, 0.6), (0.1, 0.7, 0.2)),
    "Yellow_Blue": ((0.95, 0.85, 0.1), (0.1, 0.25, 0.85)),
}


def main():
    for width, height in SIZES:
        for variant in VARIANTS:
            name = "%dx%d_%s.png" % (width, height, variant)
            write_png(os.path.join(HERE, name), width, height, render(width, height, variant))
    for name, (left, right) in GRADIENTS.items():
        columns = [mix(left, right, i / 179) for i in range(180)]
        if name == "Contrast":  # a ramp that steepens from flat grey to black and white
            columns = [(clamp(0.5 + (0.5 - i / 179) * (i / 179) * 2.0),) * 3 for i in range(180)]
        write_gif(os.path.join(HERE, "Grad-%s.gif" % name), columns, 8)


if __name__ == "__main__":
    main()
