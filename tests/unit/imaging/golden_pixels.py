#!/usr/bin/env python3
"""Expected bytes for the preview pipeline's golden cases, computed apart from the C++ code.

Each formula of the pipeline is written out here again in Python, step by step, with every
intermediate rounded to single precision as the C++ code keeps it (a double result of one
operation on single-precision operands, rounded to single precision, is the correctly rounded
single-precision result).  Prints the rows of the table in MimicPipelineTest.cpp:
    python3 tests/unit/imaging/golden_pixels.py
"""
import struct


def f(x):
    """x rounded to single precision."""
    return struct.unpack("f", struct.pack("f", x))[0]


PROFILES = {
    0: [0, .8, .1, .05, .1, .7, .3, .2, .1, .65, .1, .6, .8, .8, .1, .6, .9, .9, 0],
    1: [.2, .93, 0, 0, 0, .9, .1, 0, .11, .9, 0, .87, .99, .96, 0, .77, 1, 1, 0],
    3: [0, .92, 0, .02, 0, .8, .3, 0, .23, .71, 0, .81, .98, .98, 0, .74, 1, 1, 0],
    7: [-.2, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0],
    8: [0, .3, .3, .3, .59, .59, .59, .11, .11, .11, .7, .7, .7, .41, .41, .41, .89, .89, .89],
    9: [0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0],
}
INV255 = f(0.00392156862745098)


def byte(x):
    x = 0.0 if not x > 0 else 1.0 if x > 1 else x
    return int(f(f(x * 255) + 0.5))


def pixel(effects, baseline, weights, profile, adj, gamut):
    base = 256 - sum(weights)
    rgb = []
    for ch in range(3):
        v = (128 + base * baseline[ch] + sum(w * e[ch] for w, e in zip(weights, effects))) >> 8
        rgb.append(f(min(255, max(0, v)) * INV255))
    r, g, b = rgb
    if profile is not None:
        p = [f(x) for x in PROFILES[profile]]
        k = p[0]
        r, g, b = (f(x * f(f(1 + k) - f(k * x))) for x in (r, g, b))
        red, green, blue, cyan, magenta, yellow = (p[i:i + 3] for i in (1, 4, 7, 10, 13, 16))
        if r >= g and r >= b:
            mx, prim, (md, mn, sec) = r, red, ((g, b, yellow) if g >= b else (b, g, magenta))
        elif g >= b:
            mx, prim, (md, mn, sec) = g, green, ((r, b, yellow) if r >= b else (b, r, cyan))
        else:
            mx, prim, (md, mn, sec) = b, blue, ((r, g, magenta) if r >= g else (g, r, cyan))
        r, g, b = (f(f(mn + f(f(md - mn) * sec[i])) + f(f(mx - md) * prim[i])) for i in range(3))
    c, m, y = f(1 - r), f(1 - g), f(1 - b)
    if adj is not None:
        L, K, S, CR, MG, YB = (f(x) for x in adj)
        e = f(f(f(c + m) + y) / 3)
        f_ = f(e * f(f(1 - L) + f(L * e)))
        if K <= 0:
            i = f(f_ * f(1 + f(K * f(f(f(f(-4 * f_) * f_) + f(6 * f_)) - 2))))
        elif f_ <= 0.5:
            i = f(f_ * f(1 + f(K * f(f(f(4 * f_) * f_) - 1))))
        else:
            cubic = f(f(f(f(f(f(4 * f_) * f_) * f_) - f(f(12 * f_) * f_)) + f(12 * f_)) - 3)
            i = f(f(K * cubic) + f(f_ * f(1 - K)))
        d = [f(c - e), f(m - e), f(y - e)]
        j = 0.0
        if 0 < i < 1:
            j = max(f(-min(d) / i), f(max(d) / f(1 - i)))
        if j > 0:
            t = min(1.0, j)
            if S <= 0:
                n = f(f(S + 1) * t)
            else:
                n = f(f(f(f(f(f(f(f(4 - t) * t) - 6) * t) + 3) * S) + 1) * t)
            j = f(n / j)
        c, m, y = (f(f(j * dx) + i) for dx in d)
        c, m, y = (f(x * f(f(1 + B) - f(B * x))) for x, B in ((c, CR), (m, MG), (y, YB)))
    q = min(1.0, max(0.0, gamut))
    qa, qb = f(f(q * q) - q), f(f(2 * q) - f(q * q))
    c, m, y = (f(x * f(f(qa * x) + qb)) for x in (c, m, y))
    return byte(f(1 - c)), byte(f(1 - m)), byte(f(1 - y))


# name, effects (up to three), baseline, weights, profile, adjustments, gamut
CASES = [
    ("baseline passes through", [], (200, 100, 50), [], 9, None, 1.0),
    ("no profile passes through", [], (13, 250, 77), [], None, None, 1.0),
    ("black-and-white red is grey 0.3", [], (255, 0, 0), [], 8, None, 1.0),
    ("black-and-white yellow is grey 0.89", [], (255, 255, 0), [], 8, None, 1.0),
    ("press profile renders cyan", [], (0, 255, 255), [], 0, None, 1.0),
    ("press profile mixes orange", [], (255, 128, 0), [], 0, None, 1.0),
    ("press profile, blue above red", [], (90, 20, 200), [], 3, None, 1.0),
    ("tone curve lightens mid grey", [], (128, 128, 128), [], 7, None, 1.0),
    ("tone curve darkens mid grey", [], (128, 128, 128), [], 1, None, 1.0),
    ("quarter weight of white over black", [(255, 255, 255)], (0, 0, 0), [64], 9, None, 1.0),
    ("three effects blended", [(255, 0, 0), (0, 255, 0), (0, 0, 255)], (100, 100, 100),
     [32, 64, 16], 9, None, 1.0),
    ("weights above 256 stay in range (high)", [(255, 255, 255), (255, 255, 255)], (0, 0, 0),
     [200, 200], 9, None, 1.0),
    ("weights above 256 stay in range (low)", [(0, 0, 0), (0, 0, 0)], (255, 255, 255),
     [200, 200], 9, None, 1.0),
    ("gamut 0 is white", [], (10, 20, 30), [], 9, None, 0.0),
    ("gamut 0.5 halves black", [], (0, 0, 0), [], 9, None, 0.5),
    ("gamut above 1 acts as 1", [], (40, 90, 160), [], 9, None, 3.0),
    ("lightness +1 darkens grey", [], (128, 128, 128), [], 9, (1, 0, 0, 0, 0, 0), 1.0),
    ("lightness -1 lightens grey", [], (128, 128, 128), [], 9, (-1, 0, 0, 0, 0, 0), 1.0),
    ("contrast +1, light grey", [], (180, 180, 180), [], 9, (0, 1, 0, 0, 0, 0), 1.0),
    ("contrast +1, dark grey", [], (60, 60, 60), [], 9, (0, 1, 0, 0, 0, 0), 1.0),
    ("contrast -1, dark grey", [], (60, 60, 60), [], 9, (0, -1, 0, 0, 0, 0), 1.0),
    ("saturation -1 makes grey", [], (255, 0, 0), [], 9, (0, 0, -1, 0, 0, 0), 1.0),
    ("saturation +1 on a dull colour", [], (150, 110, 100), [], 9, (0, 0, 1, 0, 0, 0), 1.0),
    ("saturation +0.5 on a dull colour", [], (150, 110, 100), [], 9, (0, 0, 0.5, 0, 0, 0), 1.0),
    ("balances at their limits", [], (128, 128, 128), [], 9, (0, 0, 0, 1, -1, 0.5), 1.0),
    ("white stays white under adjustments", [], (255, 255, 255), [], 9, (1, 1, 1, 1, 1, 1), 1.0),
    ("black stays black under adjustments", [], (0, 0, 0), [], 9, (-1, 1, 1, -1, -1, -1), 1.0),
    ("everything at once", [(250, 40, 10), (20, 200, 90)], (120, 60, 200), [40, 20], 3,
     (0.3, -0.4, 0.6, 0.2, -0.3, 0.1), 0.85),
]


def lit(x):
    """A float literal: 1.0f, -0.4f."""
    text = repr(float(x))
    return text + "f"


def cxx(t):
    return "{" + ", ".join(str(x) for x in t) + "}"


for name, effects, base, weights, profile, adj, gamut in CASES:
    out = pixel(effects, base, weights, profile, adj, gamut)
    eff = "{" + ", ".join(cxx(e) for e in effects) + "}"
    adjs = "std::nullopt" if adj is None else "ColorAdjustments{%s}" % ", ".join(
        lit(x) for x in (adj[0], adj[1], adj[2], adj[3], adj[4], adj[5]))
    prof = "-1" if profile is None else str(profile)
    print('    {"%s", %s, %s, %s, %s, %s, %s, %s},' % (
        name, eff, cxx(base), cxx(weights), prof, adjs, lit(gamut), cxx(out)))
