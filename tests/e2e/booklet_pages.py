#!/usr/bin/env python3
"""Fixture jobs and pixel checks for the booklet end-to-end test.

  booklet_pages.py job N [--no-setup K] [--two-trailers] [--resets] [--copypage]
      Writes a DSC job of N pages to stdout.  Page k is filled with colour k
      of PALETTE and carries a grey band along its left edge (source x 0..60),
      so a rendered pagelet shows which page it is and which way it is turned.
      --no-setup K leaves page K without a page setup section.
      --resets makes each page first reset what a device would reset for it
      (matrix, clip, graphics state, page device, the page itself), each
      page another way.
      --copypage makes each page print a copy of itself with copypage
      before its showpage, as jobs that make their own copies do.

  booklet_pages.py text N
      Writes a plain text job of N pages (separated by form feeds) to
      stdout.  Page k holds k lines of capital letters with blank lines
      between them, so a rendered pagelet shows its page by its count of
      text lines.

  booklet_pages.py inksides DPI FILE.ppm...
      For text jobs: for each rendered sheet side prints one line "TOP
      BOTTOM", each half as LINES ":" START "-" END (the number of separate
      bands of ink across the sheet, and the extent of the ink down the
      sheet in points from the top), or "-" for a half without ink.

  booklet_pages.py sides DPI FILE.ppm...
      For each rendered sheet side prints one line "TOP BOTTOM": each half of
      the sheet as PAGE + MARK + ":" + START "-" + END, or "-" for a blank
      half.  MARK is "t" when the grey band is at the top of the pagelet, "b"
      at its bottom; a "+" follows when the half holds black frame pixels.
      START and END are the pagelet's extent down the middle column, in
      points from the top of the sheet.
"""
import sys

PALETTE = [
    (1, 0, 0), (0, 0.6, 0), (0, 0, 1), (1, 1, 0), (1, 0, 1), (0, 1, 1),
    (1, 0.5, 0), (0.5, 0, 1), (0.5, 0.25, 0), (0, 0.5, 0.5), (1, 0.6, 0.8), (0.6, 0.8, 0.2),
]
BAND_GRAY = 0.3
# What a page may do to the device before it draws.
RESETS = [
    "initgraphics",
    "initmatrix initclip",
    "matrix defaultmatrix setmatrix",
    "<< /PageSize [612 792] >> setpagedevice",
    "erasepage",
    # Laid out from the page device's size: moved by how much the device
    # page is larger than Letter.
    "currentpagedevice /PageSize get aload pop 792 sub exch 612 sub exch translate",
    "gsave 0 0 9999 9999 rectclip grestore 2 2 scale initmatrix",
    "matrix currentmatrix 3 3 scale setmatrix",
]


def job(n, no_setup, two_trailers, resets=False, copypage=False):
    out = ["%!PS-Adobe-3.0", "%%%%Pages: %d" % n, "%%EndComments", "%%BeginProlog",
           "/pg { setrgbcolor 0 0 612 792 rectfill %g setgray 0 0 60 792 rectfill } bind def" % BAND_GRAY,
           "%%EndProlog", "%%BeginSetup", "<< /PageSize [612 792] >> setpagedevice", "%%EndSetup"]
    for k in range(1, n + 1):
        r, g, b = PALETTE[(k - 1) % len(PALETTE)]
        out.append("%%%%Page: %d %d" % (k, k))
        if k != no_setup:
            out += ["%%BeginPageSetup", "/pgsave save def", "%%EndPageSetup"]
        if resets:
            out.append(RESETS[(k - 1) % len(RESETS)])
        out.append("%g %g %g pg" % (r, g, b))
        if copypage:
            out.append("copypage")
        if k != no_setup:
            out.append("pgsave restore")
        out.append("showpage")
    out.append("%%Trailer")
    if two_trailers:
        out.append("%%Trailer")
    out.append("%%EOF")
    sys.stdout.write("\n".join(out) + "\n")


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        raise SystemExit("%s: not an 8-bit P6 file" % path)
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def classify(rgb):
    """'w' white, 'k' black, 'g' the grey band, a page number, or '?'."""
    r, g, b = rgb
    if min(rgb) > 235:
        return "w"
    if max(rgb) < 40:
        return "k"
    band = BAND_GRAY * 255
    if max(abs(c - band) for c in rgb) < 30:
        return "g"
    best, dist = "?", 60 * 60 * 3
    for i, c in enumerate(PALETTE):
        d = sum((x - y * 255) ** 2 for x, y in zip(rgb, c))
        if d < dist:
            best, dist = str(i + 1), d
    return best


def has_black(row):
    """A pure black pixel in the row (the frame lines Ghostscript draws)."""
    at = row.find(b"\x00\x00\x00")
    while at >= 0:
        if at % 3 == 0:
            return True
        at = row.find(b"\x00\x00\x00", at + 1)
    return False


def half(width, pixels, rows, scale):
    mid = width // 2
    page = band = None
    first = last = None
    black = False
    for y in rows:
        row = pixels[y * width * 3:(y + 1) * width * 3]
        black = black or has_black(row)
        kind = classify(row[mid * 3:mid * 3 + 3])
        if kind in ("w", "k", "?"):
            continue
        first = y if first is None else first
        last = y
        if kind == "g":
            band = y if band is None else band
        elif page is None:
            page = (kind, y)
    if page is None:
        return "-" + ("+" if black else "")
    mark = "?" if band is None else ("t" if band < page[1] else "b")
    return "%s%s%s:%d-%d" % (page[0], mark, "+" if black else "",
                              round(first * scale), round((last + 1) * scale))


def text(n):
    pages = ["\n\n".join(["HHHHHHHHHHHH"] * k) + "\n" for k in range(1, n + 1)]
    sys.stdout.write("\f".join(pages))


def ink_half(width, pixels, rows, scale):
    """Bands of inked columns and the inked rows' extent in one half."""
    inked_columns = bytearray(width)
    first = last = None
    for y in rows:
        row = pixels[y * width * 3:(y + 1) * width * 3]
        dark = False
        for x in range(width):
            if row[3 * x] < 128:
                inked_columns[x] = 1
                dark = True
        if dark:
            first = y if first is None else first
            last = y
    if first is None:
        return "-"
    bands = sum(1 for x in range(width) if inked_columns[x] and (x == 0 or not inked_columns[x - 1]))
    return "%d:%d-%d" % (bands, round(first * scale), round((last + 1) * scale))


def inksides(dpi, paths):
    scale = 72.0 / dpi
    for path in paths:
        width, height, pixels = read_ppm(path)
        print(ink_half(width, pixels, range(0, height // 2), scale),
              ink_half(width, pixels, range(height // 2, height), scale))


def sides(dpi, paths):
    scale = 72.0 / dpi
    for path in paths:
        width, height, pixels = read_ppm(path)
        top = half(width, pixels, range(0, height // 2), scale)
        bottom = half(width, pixels, range(height // 2, height), scale)
        print(top, bottom)


def main(argv):
    if len(argv) >= 2 and argv[0] == "job":
        no_setup = int(argv[argv.index("--no-setup") + 1]) if "--no-setup" in argv else 0
        job(int(argv[1]), no_setup, "--two-trailers" in argv, "--resets" in argv,
            "--copypage" in argv)
    elif len(argv) == 2 and argv[0] == "text":
        text(int(argv[1]))
    elif len(argv) >= 3 and argv[0] == "inksides":
        inksides(float(argv[1]), argv[2:])
    elif len(argv) >= 3 and argv[0] == "sides":
        sides(float(argv[1]), argv[2:])
    else:
        raise SystemExit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
