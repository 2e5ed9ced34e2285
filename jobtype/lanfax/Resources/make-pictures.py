#!/usr/bin/env python3
"""Draws the LAN fax windows' pictures: small flat icons in the suite's colours.

The Setup window shows two 32-pixel pictures over its recipient buttons (adding a recipient,
adding from the address book) and six 24-pixel ones beside the option rows (confirmation
sheet, send speed, resolution, send time, dialling options, cover sheet).  The recipient
window shows a 48-pixel address card, the address-book picker a 32-pixel address book and the
group window a 48-pixel group of people.

The look follows the other panes' pictures: white sheets with a grey edge and a soft shadow,
grey text lines, one blue accent.  Shapes are drawn four times over and averaged, so their
edges are smooth; pixels a shape barely covers stay transparent (GIF keeps one transparent
colour).

Only the Python standard library is used.  Run it from anywhere; it writes into LANFAX/ next
to itself:
    python3 jobtype/lanfax/Resources/make-pictures.py
"""
import math
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "LANFAX")
SS = 4  # samples per pixel along each axis

EDGE = (90, 90, 90)
PAPER = (255, 255, 255)
LINES = (200, 205, 215)
SHADOW = (0, 0, 0)
ACCENT = (26, 64, 217)      # the blue of the suite's charts and links
ACCENT_DARK = (15, 40, 150)
SKIN = (236, 196, 160)
GREEN = (40, 160, 70)
COVER = (150, 160, 175)     # the finisher tray's grey-blue, here a book's cover


class Canvas:
    """An RGBA picture drawn at SS times its size, then averaged down."""

    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [[None] * self.n for _ in range(self.n)]  # (r, g, b, a) or None

    def shape(self, inside, colour, alpha=1.0):
        """Paint every sample whose centre (in pixel units) lies inside."""
        for y in range(self.n):
            fy = (y + 0.5) / SS
            row = self.px[y]
            for x in range(self.n):
                if inside((x + 0.5) / SS, fy):
                    below = row[x]
                    if alpha >= 1.0 or below is None:
                        row[x] = (colour[0], colour[1], colour[2], alpha if below is None else 1.0)
                    else:
                        row[x] = tuple(below[i] + (colour[i] - below[i]) * alpha
                                       for i in range(3)) + (1.0,)

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        self.shape(lambda x, y: x0 <= x < x1 and y0 <= y < y1, colour, alpha)

    def frame(self, x0, y0, x1, y1, fill, edge=EDGE, shadow=True):
        """A sheet or card: shadow, edge and face."""
        if shadow:
            self.rect(x0 + 1.5, y0 + 1.5, x1 + 1.5, y1 + 1.5, SHADOW, 0.24)
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + 1, y0 + 1, x1 - 1, y1 - 1, fill)

    def disc(self, cx, cy, r, colour, alpha=1.0):
        self.shape(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour, alpha)

    def ring(self, cx, cy, r0, r1, colour):
        self.shape(lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1, colour)

    def line(self, x0, y0, x1, y1, width, colour):
        dx, dy = x1 - x0, y1 - y0
        length2 = dx * dx + dy * dy or 1e-9

        def inside(x, y):
            t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
            return (x - x0 - t * dx) ** 2 + (y - y0 - t * dy) ** 2 <= (width / 2) ** 2
        self.shape(inside, colour)

    def person(self, cx, top, scale, colour):
        """Head and shoulders, top of the head at top, scale 1 about 14 pixels high."""
        self.disc(cx, top + 3.2 * scale, 3.2 * scale, colour)
        self.shape(lambda x, y: y >= top + 7.5 * scale and y <= top + 14 * scale and
                   ((x - cx) / (6.2 * scale)) ** 2 + ((y - top - 14 * scale) / (6.5 * scale)) ** 2 <= 1,
                   colour)

    def plus(self, cx, cy, r):
        self.disc(cx, cy, r, GREEN)
        self.rect(cx - r * 0.6, cy - r * 0.17, cx + r * 0.6, cy + r * 0.17, PAPER)
        self.rect(cx - r * 0.17, cy - r * 0.6, cx + r * 0.17, cy + r * 0.6, PAPER)

    def pixels(self):
        """Averaged rows of (r, g, b) or None for transparent pixels."""
        out = []
        for py in range(self.size):
            row = []
            for px in range(self.size):
                acc, cover = [0.0, 0.0, 0.0], 0.0
                for sy in range(SS):
                    for sx in range(SS):
                        p = self.px[py * SS + sy][px * SS + sx]
                        if p is not None:
                            w = p[3]
                            cover += w
                            for i in range(3):
                                acc[i] += p[i] * w
                coverage = cover / (SS * SS)
                if coverage < 0.35:
                    row.append(None)
                else:
                    # Half-covered edge pixels lean towards the dialog's grey, as an
                    # antialiased edge over the window would.
                    colour = [acc[i] / cover for i in range(3)]
                    t = min(1.0, coverage)
                    row.append(tuple(int(round(c * t + 236 * (1 - t))) for c in colour))
            out.append(row)
        return out


def write_gif(path, rows):
    """A GIF with a palette of the picture's colours (index 0 transparent)."""
    size = len(rows)
    step = 1
    while True:
        def q(c):
            return tuple(min(255, (v // step) * step + step // 2) if step > 1 else v for v in c)
        colours = sorted({q(c) for r in rows for c in r if c is not None})
        if len(colours) <= 255:
            break
        step *= 2
    index = {c: i + 1 for i, c in enumerate(colours)}
    palette = bytearray(3) + b"".join(bytes(c) for c in colours)
    palette += bytes(3 * 256 - len(palette))
    pixels = [0 if c is None else index[q(c)] for r in rows for c in r]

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
    gif = b"GIF89a" + struct.pack("<HHBBB", size, size, 0xF7, 0, 0) + palette
    gif += b"\x21\xf9\x04\x01\x00\x00\x00\x00"  # index 0 is transparent
    gif += b"\x2c" + struct.pack("<HHHHB", 0, 0, size, size, 0) + b"\x08" + data + b"\x00\x3b"
    with open(path, "wb") as f:
        f.write(gif)


def text_lines(c, x0, x1, y0, y1, gap):
    y = y0
    n = 0
    while y + 1 <= y1:
        c.rect(x0, y, x1 if n % 2 == 0 else x0 + (x1 - x0) * 0.7, y + 1, LINES)
        y += gap
        n += 1


def add_recipient():
    c = Canvas(32)
    c.frame(3, 5, 25, 28, PAPER)
    c.person(14, 8, 1.1, ACCENT)
    c.plus(24.5, 23.5, 6.5)
    return c


def book(c, x0, y0, x1, y1):
    """A closed address book: cover, page edges on the right, tabs and a person."""
    c.rect(x0 + 1.5, y0 + 1.5, x1 + 1.5, y1 + 1.5, SHADOW, 0.24)
    c.rect(x0, y0, x1, y1, EDGE)
    c.rect(x1 - 3, y0 + 1, x1 - 1, y1 - 1, PAPER)
    c.rect(x0 + 1, y0 + 1, x1 - 3, y1 - 1, COVER)
    c.rect(x0 + 1, y0 + 1, x0 + 3, y1 - 1, ACCENT_DARK)  # spine
    w = x1 - x0
    c.person((x0 + x1 - 2) / 2 + 1, y0 + (y1 - y0) * 0.22, w / 24.0, PAPER)


def add_from_phonebook():
    c = Canvas(32)
    book(c, 3, 3, 25, 29)
    c.plus(24.5, 24.5, 6.5)
    return c


def confirmation_sheet():
    c = Canvas(24)
    c.frame(3, 1, 19, 22, PAPER)
    text_lines(c, 6, 16, 5, 10, 2.5)
    c.line(7, 15, 10, 18.5, 2.4, GREEN)
    c.line(10, 18.5, 17.5, 10, 2.4, GREEN)
    return c


def send_speed():
    c = Canvas(24)
    c.ring(12, 14, 7.5, 10, EDGE)
    c.disc(12, 14, 7.5, PAPER)
    for k in range(5):
        a = math.pi * (1.0 + k / 4.0)
        c.line(12 + 5.5 * math.cos(a), 14 + 5.5 * math.sin(a),
               12 + 7 * math.cos(a), 14 + 7 * math.sin(a), 1.0, LINES if k < 3 else EDGE)
    c.line(12, 14, 17.5, 8.5, 2.0, ACCENT)
    c.disc(12, 14, 2, EDGE)
    return c


def resolution():
    c = Canvas(24)
    c.frame(2, 2, 20, 21, PAPER)
    for i in range(4):
        for j in range(4):
            r = 1.4 if (i + j) % 2 else 1.0
            c.disc(5.5 + 3.8 * i, 5.5 + 3.8 * j, r, ACCENT if i >= 2 else EDGE)
    return c


def send_time():
    c = Canvas(24)
    c.disc(12.8, 12.8, 10, SHADOW, 0.24)
    c.disc(12, 12, 10, EDGE)
    c.disc(12, 12, 8.8, PAPER)
    for k in range(12):
        a = math.pi * 2 * k / 12
        c.line(12 + 7 * math.cos(a), 12 + 7 * math.sin(a), 12 + 8 * math.cos(a),
               12 + 8 * math.sin(a), 1.0, EDGE)
    c.line(12, 12, 12, 5.5, 1.8, EDGE)
    c.line(12, 12, 16.5, 14, 1.8, ACCENT)
    c.disc(12, 12, 1.3, EDGE)
    return c


def dialing_options():
    c = Canvas(24)
    c.frame(3, 1, 19, 22, PAPER)
    for i in range(3):
        for j in range(4):
            colour = ACCENT if (i, j) == (1, 3) else EDGE
            c.rect(5.5 + 4 * i, 4 + 4.3 * j, 8.5 + 4 * i, 6.8 + 4.3 * j, colour)
    return c


def cover_sheet():
    c = Canvas(24)
    c.frame(3, 1, 19, 22, PAPER)
    c.rect(4, 2, 18, 7, ACCENT)
    c.rect(6, 4, 12, 5, PAPER)
    text_lines(c, 6, 16, 10, 19, 2.5)
    return c


def pb_entry():
    c = Canvas(48)
    c.frame(3, 8, 44, 40, PAPER)
    c.rect(4, 9, 43, 15, ACCENT)
    c.disc(15, 25, 7, COVER)
    c.person(15, 19, 0.95, PAPER)
    text_lines(c, 26, 40, 20, 35, 4)
    return c


def phonebook_personal():
    c = Canvas(32)
    book(c, 5, 2, 27, 29)
    return c


def pb_group():
    c = Canvas(48)
    c.person(16, 8, 1.35, COVER)
    c.person(33, 8, 1.35, COVER)
    c.person(24.5, 16, 1.75, ACCENT)
    return c


PICTURES = {
    "AddRecipient.gif": add_recipient,
    "AddFromPhonebook.gif": add_from_phonebook,
    "ConfirmationSheet.gif": confirmation_sheet,
    "SendSpeed.gif": send_speed,
    "Resolution.gif": resolution,
    "SendTime.gif": send_time,
    "DialingOptions.gif": dialing_options,
    "CoverSheet.gif": cover_sheet,
    "PBEntry.gif": pb_entry,
    "Phonebook-Personal.gif": phonebook_personal,
    "PBGroup.gif": pb_group,
}


def main():
    for name, draw in PICTURES.items():
        write_gif(os.path.join(HERE, name), draw().pixels())


if __name__ == "__main__":
    main()
