"""The shipped levels, in play order (easiest first). See levelgen.py for the record's fields.

Every level was checked with tumblewick-solve: at least one rope plan wins and at least one loses.
"""

SPIKES_FLOOR = [(-2.1, -4.6), (0.0, -4.6), (2.1, -4.6)]
SPIKES_MID = [(0.0, -4.6)]
SPIKES_SIDES = [(-2.1, -4.6), (2.1, -4.6)]

SKIES = [
    ("#5db2f7", "#e2f5ff"), ("#6a8cff", "#f1e6ff"), ("#ff9a6b", "#ffe9c7"), ("#43c6ac", "#f8ffae"),
    ("#7f7fd5", "#c6ecff"), ("#f7797d", "#fbd786"), ("#36d1dc", "#d9f7ff"), ("#ee9ca7", "#ffdde1"),
    ("#4e7ad8", "#a8e6ff"), ("#f0a04b", "#fff3d6"), ("#5ec576", "#e8ffd9"), ("#b06ab3", "#f5d7f7"),
    ("#2f80ed", "#b2f0ff"), ("#ff8c42", "#fff0c2"), ("#3ab0a0", "#dffbf3"), ("#8e7cf0", "#e8e0ff"),
    ("#e96443", "#ffd3a5"), ("#1fa2ff", "#d6fff8"), ("#d66d75", "#fde2c8"), ("#56ab2f", "#eaffb8"),
    ("#614385", "#c9b6ff"), ("#00b4db", "#cdf7ff"), ("#f857a6", "#ffd6e8"), ("#4ca1af", "#e4f4f2"),
    ("#ff6e7f", "#ffe1d0"), ("#3a7bd5", "#cfe8ff"), ("#fc6767", "#ffe6b3"), ("#2bc0e4", "#eaecc6"),
    ("#9d50bb", "#ecd4ff"), ("#1d976c", "#c9ffd9"), ("#c94b4b", "#ffd1a1"), ("#4568dc", "#e0d4ff"),
    ("#0cebeb", "#e6fff0"), ("#f09819", "#fff5c0"), ("#7b4397", "#f3c4ff"), ("#24c6dc", "#e4e0ff"),
]


def L(sky, **kw):
    d = dict(sky=SKIES[sky % len(SKIES)])
    d.update(kw)
    return d


CANDIDATES = [
    # Budget 1: catch the figure with the one rope under it.
    L(0, figures=[(0.0, 4.8)], spikes=SPIKES_FLOOR, anchors=[(-2.5, -1.1), (2.5, -1.1), (0.4, -3.2)], budget=1),
    L(1, figures=[(-1.2, 4.8)], spikes=SPIKES_FLOOR, anchors=[(-2.6, -0.6), (0.4, -0.6), (2.6, -2.0), (0.8, -3.4)], budget=1),
    L(2, figures=[(1.3, 4.8)], spikes=SPIKES_FLOOR, anchors=[(-2.6, 0.2), (-0.2, -1.6), (2.7, -1.0), (-1.8, -3.2)], budget=1),
    L(3, figures=[(-1.1, 4.8), (1.1, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.7, -1.0), (2.7, -1.0), (0.0, -2.6), (-1.0, 0.6)], budget=1),
    L(4, figures=[(0.0, 4.8)], spikes=SPIKES_FLOOR, zones=[(0, 3.2, 7.0)],
      anchors=[(-2.6, -1.8), (-0.6, 0.4), (1.0, 0.4), (2.6, -1.8), (0.0, -3.6)], budget=1),
    # Budget 2: two figures far apart.
    L(5, figures=[(-1.8, 4.8), (1.8, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.8, -1.0), (-0.6, -1.0), (0.6, -1.0), (2.8, -1.0)], budget=2),
    # Enemies: the enemy must reach the spikes while the figure is caught.
    L(6, figures=[(-1.6, 4.8)], enemies=[(1.6, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.8, -1.2), (-0.3, -1.2), (2.8, -1.2), (0.9, -3.0)], budget=1),
    L(7, figures=[(1.5, 4.8)], enemies=[(-1.5, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.8, -0.4), (-0.2, -0.8), (2.8, -0.8), (0.2, 1.2), (-1.0, -3.0)], budget=1),
    L(8, figures=[(0.0, 4.8)], enemies=[(-2.0, 4.8), (2.0, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.8, -1.0), (-1.0, -1.4), (1.0, -1.4), (2.8, -1.0), (0.0, 1.2)], budget=1),
    # A pre-placed rope catches the enemy: cut it.
    L(9, figures=[(-1.6, 4.8)], enemies=[(1.6, 4.8)], spikes=SPIKES_FLOOR,
      ropes=[((0.4, -0.6), (3.0, -0.6))],
      anchors=[(-2.8, -1.0), (-0.6, -1.0), (-1.6, -3.2)], budget=1),
    L(10, figures=[(1.6, 4.8)], enemies=[(-1.6, 4.8)], spikes=SPIKES_FLOOR,
      ropes=[((-3.0, -0.2), (-0.4, -1.0))],
      anchors=[(0.4, -1.2), (2.8, -1.2), (1.2, 0.8), (2.2, -3.2)], budget=1),
    # Two ropes for two figures, an enemy between.
    L(11, figures=[(-2.0, 4.8), (2.0, 4.8)], enemies=[(0.0, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.9, -1.0), (-1.0, -1.0), (1.0, -1.0), (2.9, -1.0), (0.0, -3.0)], budget=2),
    L(12, figures=[(-2.0, 4.8), (2.0, 4.8)], enemies=[(0.0, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.9, -0.6), (-0.7, -1.4), (0.7, -1.4), (2.9, -0.6), (-0.9, 1.0), (0.9, 1.0)], budget=2),
    # Barrels: one falls on the enemy's side; a rope under it keeps the enemy alive.
    L(13, figures=[(-1.8, 4.8)], enemies=[(1.8, -4.0)], barrels=[(1.6, 4.6)], spikes=[(-2.1, -4.6), (0.0, -4.6)],
      anchors=[(-2.9, -1.0), (-0.7, -1.0), (0.6, -1.2), (2.9, -1.2)], budget=1),
    L(14, figures=[(1.8, 4.8)], enemies=[(-1.8, -4.0)], barrels=[(-1.6, 4.6)], spikes=[(0.0, -4.6), (2.1, -4.6)],
      anchors=[(-2.9, -1.4), (-0.6, -1.4), (0.7, -0.8), (2.9, -0.8), (0.0, 1.2)], budget=1),
    # Barrel hanging on a rope over an enemy: cut it.
    L(15, figures=[(-1.8, 4.8)], enemies=[(1.6, -4.0)], barrels=[(1.6, 1.4)], spikes=[(-2.1, -4.6), (0.0, -4.6)],
      ropes=[((0.6, 0.7), (2.8, 0.7))],
      anchors=[(-2.9, -1.2), (-0.6, -1.2), (-1.8, 0.6)], budget=1),
    # Budget 2 with more anchors.
    L(16, figures=[(-1.2, 4.8), (1.0, 6.0)], enemies=[(2.4, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-2.9, -0.8), (-0.2, -1.6), (0.4, 0.6), (2.0, -0.4), (2.9, -2.6), (-1.6, -3.0)], budget=2),
    L(17, figures=[(-2.1, 4.8), (0.2, 4.8)], enemies=[(2.2, 4.8)], spikes=SPIKES_FLOOR,
      zones=[(-1.75, 3.2, 3.5), (1.75, 1.0, 3.5)],
      anchors=[(-2.9, -1.2), (-1.2, -0.6), (-0.6, -2.6), (1.2, -2.2), (2.9, -2.2), (0.6, 0.6)], budget=2),
    # Budget 3.
    L(18, figures=[(-2.2, 4.8), (0.0, 4.8), (2.2, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-3.0, -1.0), (-1.2, -1.0), (-0.9, -1.2), (0.9, -1.2), (1.2, -1.0), (3.0, -1.0)], budget=3),
    L(19, figures=[(-2.0, 4.8), (2.0, 4.8)], enemies=[(0.0, 4.8)], spikes=SPIKES_FLOOR,
      ropes=[((-1.0, -0.8), (1.0, -0.8))],
      anchors=[(-3.0, -1.0), (-1.2, -1.6), (1.2, -1.6), (3.0, -1.0), (0.0, 1.0), (0.0, -3.2)], budget=2),
    L(20, figures=[(-2.2, 4.8), (2.2, 4.8)], enemies=[(0.0, 4.8)], barrels=[(0.0, -4.0, True)],
      spikes=SPIKES_SIDES,
      anchors=[(-3.0, -0.8), (-1.3, -0.8), (1.3, -0.8), (3.0, -0.8), (-1.8, -3.0)], budget=2),
    L(21, figures=[(-1.6, 4.8), (1.6, 4.8)], enemies=[(-0.0, 5.6)], spikes=SPIKES_FLOOR,
      zones=[(0, 3.2, 7.0), (0, -0.2, 2.0)],
      anchors=[(-3.0, -1.2), (-0.5, -1.2), (0.5, -1.2), (3.0, -1.2), (-1.0, 1.6), (1.0, 1.6), (0.0, -3.4)], budget=2),
    L(22, figures=[(-2.2, 4.8), (0.3, 5.4), (2.2, 4.8)], enemies=[(-1.1, 6.2)], spikes=SPIKES_FLOOR,
      anchors=[(-3.0, -1.0), (-1.4, -1.4), (-0.8, -0.4), (0.8, -0.4), (1.4, -1.4), (3.0, -1.0), (0.0, -3.0)], budget=3),
    L(23, figures=[(-2.2, 4.8), (2.2, 4.8)], enemies=[(0.0, 4.8)], barrels=[(0.0, 1.4)],
      spikes=SPIKES_FLOOR, ropes=[((-1.0, 0.7), (1.0, 0.7)), ((-1.2, -2.2), (1.2, -2.2))],
      anchors=[(-3.0, -1.0), (-1.3, -1.0), (1.3, -1.0), (3.0, -1.0)], budget=2),
    L(24, figures=[(-2.2, 4.8), (0.0, 4.8), (2.2, 4.8)], enemies=[(-1.1, 5.8), (1.1, 5.8)], spikes=SPIKES_FLOOR,
      anchors=[(-3.0, -1.0), (-1.4, -1.0), (-0.8, -1.8), (0.8, -1.8), (1.4, -1.0), (3.0, -1.0), (0.0, 0.8)], budget=3),
    # Budget 4, up to eight anchors.
    L(25, figures=[(-2.3, 4.8), (-0.9, 5.8), (0.9, 5.8), (2.3, 4.8)], spikes=SPIKES_FLOOR,
      anchors=[(-3.0, -1.0), (-1.6, -1.0), (-1.4, -2.0), (-0.45, -2.0), (0.45, -2.0), (1.4, -2.0), (1.6, -1.0), (3.0, -1.0)],
      budget=4),
    L(26, figures=[(-2.2, 4.8), (0.0, 4.8), (2.2, 4.8)], enemies=[(-1.1, 6.0)], barrels=[(1.1, 6.0)],
      spikes=SPIKES_FLOOR,
      anchors=[(-3.0, -1.0), (-1.4, -1.0), (-0.8, -1.6), (0.8, -1.6), (1.4, -1.0), (3.0, -1.0), (0.0, 0.8), (0.0, -3.4)],
      budget=3),
    L(27, figures=[(-2.3, 4.8), (2.3, 4.8)], enemies=[(-0.8, 5.4), (0.8, 5.4)], spikes=SPIKES_FLOOR,
      zones=[(0, 3.2, 7.0), (0, 0.4, 7.0)],
      anchors=[(-3.0, -1.0), (-1.6, -1.0), (-0.3, -1.6), (0.3, -1.6), (1.6, -1.0), (3.0, -1.0), (-1.0, 1.6), (1.0, 1.6)],
      budget=3),
    L(28, figures=[(-2.3, 4.8), (-0.8, 4.8), (0.8, 4.8), (2.3, 4.8)], enemies=[(0.0, 6.0)], spikes=SPIKES_FLOOR,
      ropes=[((-0.9, 0.9), (0.9, 0.9))],
      anchors=[(-3.0, -1.0), (-1.6, -1.0), (-1.4, -2.0), (-0.2, -2.0), (0.2, -2.0), (1.4, -2.0), (1.6, -1.0), (3.0, -1.0)],
      budget=4),
    L(29, figures=[(-2.3, 4.8), (0.0, 5.4), (2.3, 4.8)], enemies=[(-1.2, 6.0), (1.2, 6.0)], barrels=[(0.0, -4.0, True)],
      spikes=SPIKES_SIDES,
      anchors=[(-3.0, -1.0), (-1.6, -1.0), (-0.8, -0.2), (0.8, -0.2), (1.6, -1.0), (3.0, -1.0), (-1.4, -3.0), (1.4, -3.0)],
      budget=4),
    L(30, figures=[(-2.3, 4.8), (-0.8, 5.4), (0.8, 5.4), (2.3, 4.8)], enemies=[(-1.6, 6.2), (1.6, 6.2)],
      spikes=SPIKES_FLOOR, zones=[(0, 3.2, 7.0), (0, 0.2, 7.0)],
      anchors=[(-3.0, -1.0), (-1.6, -1.0), (-1.4, -2.0), (-0.2, -2.0), (0.2, -2.0), (1.4, -2.0), (1.6, -1.0), (3.0, -1.0)],
      budget=4),
    L(31, figures=[(-2.2, 4.8), (2.2, 4.8)], enemies=[(0.0, 5.4)], barrels=[(-0.8, 1.6), (0.8, 1.6)], spikes=SPIKES_FLOOR,
      ropes=[((-1.8, 0.9), (0.0, 0.9)), ((0.0, 0.9), (1.8, 0.9))],
      anchors=[(-3.0, -1.0), (-1.4, -1.0), (1.4, -1.0), (3.0, -1.0), (0.0, -3.2)], budget=2),
    L(32, figures=[(-2.3, 4.8), (-0.8, 4.8), (0.8, 4.8), (2.3, 4.8)], enemies=[(-1.6, 6.0), (0.0, 6.4), (1.6, 6.0)],
      spikes=SPIKES_FLOOR,
      anchors=[(-3.0, -1.0), (-1.6, -1.0), (-1.4, -2.0), (-0.2, -2.0), (0.2, -2.0), (1.4, -2.0), (1.6, -1.0), (3.0, -1.0)],
      budget=4),
]



def mirror(spec, sky):
    """The level seen in a mirror (x negated), under another sky."""
    m = dict(spec)
    fx = lambda p: (-p[0],) + tuple(p[1:])
    for key in ("figures", "enemies", "spikes", "barrels", "anchors"):
        if key in spec:
            m[key] = [fx(p) for p in spec[key]]
    if "zones" in spec:
        m["zones"] = [(-z[0],) + tuple(z[1:]) for z in spec["zones"]]
    if "ropes" in spec:
        m["ropes"] = [(fx(b), fx(a)) for a, b in spec["ropes"]]
    m["sky"] = SKIES[sky % len(SKIES)]
    m.pop("name", None)
    return m


# Candidate numbers (1-based) whose mirror images are candidates too.
MIRRORED = [2, 4, 5, 8, 10, 11, 12, 13, 14, 15, 16, 17, 21, 24]
CANDIDATES += [mirror(CANDIDATES[n - 1], 20 + k) for k, n in enumerate(MIRRORED)]

for i, c in enumerate(CANDIDATES):
    c.setdefault("name", i + 1)

# Play order: candidate numbers, easiest first, chosen with tumblewick-solve on the fitted layouts
# (levelgen.py --candidates), plain and with --jitter 1000 and 77777: every one has a winning and a
# losing plan under all three, and the share of winning plans falls along the list. Left out: those
# with no winning or no losing plan (6, 18, 21, 22, 24, 27, 28, 31, 32, 33, 35, 46), those whose
# wins hang on one or two plans in a hundred or more (20, 25, 29) and 30 (over a minute to solve).
ORDER = [1, 2, 34, 3, 7, 14, 16, 8, 36, 5, 44, 15, 19, 26, 45, 37, 40, 43, 17, 4, 10, 38, 11, 42, 39,
         12, 9, 41, 13, 23]

# Levels whose figures each meet their own slow-motion zone (one zone per half of the screen).
for n in (12, 13, 41):
    CANDIDATES[n - 1]["zones"] = [(-1.75, 3.2, 3.5), (1.75, 3.2, 3.5)]


def levels():
    if ORDER is None:
        return CANDIDATES
    out = []
    for n, cand in enumerate(ORDER):
        spec = dict(CANDIDATES[cand - 1])
        spec["name"] = n + 1
        out.append(spec)
    return out


LEVELS = levels()
