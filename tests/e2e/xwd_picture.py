#!/usr/bin/env python3
"""Reads a window's picture taken by xwd (24 or 32 bits a pixel, ZPixmap).

    xwd_picture.py FILE dark X0 Y0 X1 Y1   prints how many pixels of the rectangle are dark
                                           (luminance under 100): text or lines drawn there
    xwd_picture.py FILE png OUT            writes the picture as a PNG, for a person to look at
"""
import struct
import sys
import zlib


def read(path):
    with open(path, "rb") as f:
        data = f.read()
    header_size = struct.unpack(">I", data[:4])[0]
    fields = struct.unpack(">25I", data[:100])
    width, height = fields[4], fields[5]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    ncolors = fields[19]
    if bits_per_pixel not in (24, 32):
        raise SystemExit("%s: %d bits a pixel is not read here" % (path, bits_per_pixel))
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line:start + y * bytes_per_line + width * step]
        row = []
        for x in range(width):
            p = line[x * step:x * step + 3]
            # Least significant byte first: blue, green, red.
            b, g, r = (p[0], p[1], p[2]) if byte_order == 0 else (p[2], p[1], p[0])
            row.append((r, g, b))
        rows.append(row)
    return width, height, rows


def main():
    path, what = sys.argv[1], sys.argv[2]
    width, height, rows = read(path)
    if what == "dark":
        x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7])
        count = 0
        for y in range(max(0, y0), min(height, y1)):
            for x in range(max(0, x0), min(width, x1)):
                r, g, b = rows[y][x]
                if 0.3 * r + 0.59 * g + 0.11 * b < 100:
                    count += 1
        print(count)
    elif what == "png":
        raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

        def chunk(kind, body):
            return (struct.pack(">I", len(body)) + kind + body +
                    struct.pack(">I", zlib.crc32(kind + body)))
        with open(sys.argv[3], "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" +
                    chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))
    else:
        raise SystemExit("unknown request " + what)


if __name__ == "__main__":
    main()
