"""The shipped levels, in play order (easiest first). See levelgen.py for the record's fields.

Every level keeps levelgen's rules (rings apart, landing points clear of the anchors, cut pieces
clear of the anchors, every falling figure meets a slow-motion zone) and was proven with
tumblewick-solve's robust pass: a winning plan that wins, and a losing plan that loses, in at
least 95 % of the variants. `win` is the plan the level is laid out for; the solver may find
others.
"""
from levelgen import W

SPIKES_FLOOR = [(-2.1, -4.6), (0.0, -4.6), (2.1, -4.6)]
SPIKES_MID = [(0.0, -4.6)]
SPIKES_SIDES = [(-2.1, -4.6), (2.1, -4.6)]
SPIKES_LEFT = [(-2.1, -4.6), (0.0, -4.6)]
SPIKES_RIGHT = [(0.0, -4.6), (2.1, -4.6)]

SKIES = [
    ("#5db2f7", "#e2f5ff"), ("#6a8cff", "#f1e6ff"), ("#ff9a6b", "#ffe9c7"), ("#43c6ac", "#f8ffae"),
    ("#7f7fd5", "#c6ecff"), ("#f7797d", "#fbd786"), ("#36d1dc", "#d9f7ff"), ("#ee9ca7", "#ffdde1"),
    ("#4e7ad8", "#a8e6ff"), ("#f0a04b", "#fff3d6"), ("#5ec576", "#e8ffd9"), ("#b06ab3", "#f5d7f7"),
    ("#2f80ed", "#b2f0ff"), ("#ff8c42", "#fff0c2"), ("#3ab0a0", "#dffbf3"), ("#8e7cf0", "#e8e0ff"),
    ("#e96443", "#ffd3a5"), ("#1fa2ff", "#d6fff8"), ("#d66d75", "#fde2c8"), ("#56ab2f", "#eaffb8"),
    ("#614385", "#c9b6ff"), ("#00b4db", "#cdf7ff"), ("#f857a6", "#ffd6e8"), ("#4ca1af", "#e4f4f2"),
    ("#ff6e7f", "#ffe1d0"), ("#3a7bd5", "#cfe8ff"), ("#fc6767", "#ffe6b3"), ("#2bc0e4", "#eaecc6"),
    ("#9d50bb", "#ecd4ff"), ("#1d976c", "#c9ffd9"), ("#c94b4b", "#ffd1a1"), ("#4568dc", "#e0d4ff"),
]

# Ground colours and block colours, so levels with platforms and walls look apart.
STONE = "#8d8f9c"
WOOD = "#c9975f"
MOSS = "#6f9e5a"


def L(sky, **kw):
    d = dict(sky=SKIES[sky % len(SKIES)])
    d.update(kw)
    return d


def mirror(spec, sky):
    """The level seen in a mirror (x negated), under another sky."""
    m = dict(spec)

    def fx(p):
        q = (-p[0],) + tuple(p[1:])
        return W(*q) if isinstance(p, W) else q

    for key in ("figures", "enemies", "spikes", "barrels", "anchors"):
        if key in spec:
            m[key] = [fx(p) for p in spec[key]]
    if "zones" in spec:
        m["zones"] = [(-z[0],) + tuple(z[1:]) for z in spec["zones"]]
    if "ropes" in spec:
        m["ropes"] = [(fx(b), fx(a)) for a, b in spec["ropes"]]
    if "solids" in spec:
        m["solids"] = [(n, -x, b, t, w) for n, x, b, t, w in spec["solids"]]
    m["sky"] = SKIES[sky % len(SKIES)]
    m.pop("name", None)
    return m


# A platform standing on the ground (its top at `top`), and a wall in world units.
def platform(name, x, width, top):
    return (name, x, -4.6, top, width)


# The layouts. Each is one way to play: a ring pair to choose, a ledge or a wall that saves or
# splits, a pre-placed rope to cut (under an enemy, or under a barrel over one), a barrel whose ring
# is a trap (a figure's weight pulls it off its pillar), several figures and enemies at once.
BASIC = L(0, figures=[(0.0, 4.8)], spikes=SPIKES_FLOOR, anchors=[(-2.5, -1.1), (2.5, -1.1), (0.4, -3.2)], budget=1,
          win=["AB"])
CHOOSE = L(1, figures=[(-1.2, 4.8)], spikes=SPIKES_FLOOR,
           anchors=[(-2.8, -0.6), (0.3, -0.6), (2.6, -2.0), (0.8, -3.4)], budget=1, win=["AB"])
# A ledge on the right: one figure lands on it, the other needs the rope.
LEDGE = L(2, figures=[(-1.5, 4.8), (2.1, 4.8)], spikes=[(-2.1, -4.6), (-0.55, -4.6, 1.1)], ground=MOSS,
          solids=[platform("Ledge", 1.875, 2.75, -2.6)],
          anchors=[(-3.0, -0.8), (0.0, -0.8), (-1.4, -3.2)], budget=1, win=["AB"])
TWO = L(3, figures=[(-1.6, 4.8), (1.6, 4.8)], spikes=SPIKES_FLOOR,
        anchors=[(-3.0, -1.0), (-0.3, -0.2), (0.3, -1.8), (3.0, -1.0), (0.0, 1.4)], budget=2, win=["AB", "CD"])
ENEMY = L(4, figures=[(-1.6, 4.8)], enemies=[(1.6, 4.8)], spikes=SPIKES_FLOOR,
          anchors=[(-3.0, -1.2), (-0.3, -1.2), (2.8, -1.2), (0.9, -3.0)], budget=1, win=["AB"])
# A stone wall splits the pit; a ring on each side of it.
WALL = L(5, figures=[(-1.7, 4.8), (1.7, 4.8)], spikes=[(-2.1, -4.6), (2.1, -4.6)], ground=STONE, blockColor=STONE,
         solids=[("Wall", 0.0, -4.6, -1.6, 0.5)],
         anchors=[(-3.0, -0.6), (-0.55, -0.6), (0.55, -0.6), (3.0, -0.6), (0.0, -3.3)], budget=2, win=["AB", "CD"])
# A pre-placed rope catches the enemy: cut it.
CUT = L(6, figures=[(-1.6, 4.8)], enemies=[(1.6, 4.8)], spikes=SPIKES_FLOOR,
        ropes=[((0.4, -0.6), (3.0, -0.6))],
        anchors=[(-3.0, -1.0), (-0.4, -1.0), (-1.6, -3.4)], budget=1, win=[1, "AB"])
# A barrel on a pillar is a ring, but a trap: the figure's weight pulls it off.
TRAP = L(8, figures=[(0.3, 4.8)], enemies=[(-2.0, 4.8)], spikes=SPIKES_LEFT, ground=STONE, blockColor=STONE,
         solids=[platform("Pillar", 2.5, 1.3, -1.6)],
         barrels=[W(2.5, -1.025, True)],
         anchors=[(-2.9, -0.3), (-1.3, -0.7), (0.0, -3.2), (1.7, -1.0)], budget=1, win=["BD"])
# The enemy drops onto spikes raised on a block.
RAISED = L(9, figures=[(-1.6, 4.8)], enemies=[(1.6, 4.8)], ground=STONE, blockColor=STONE,
           solids=[("Block", 1.6, -4.6, -3.0, 1.4)],
           spikes=[(-2.1, -4.6), (-0.1, -4.6, 1.8), (1.6, -3.0, 1.4)],
           anchors=[(-3.0, -1.2), (-0.3, -1.2), (2.8, -1.2), (0.9, -3.0)], budget=1, win=["AB"])
CUT_LEFT = L(10, figures=[(1.6, 4.8)], enemies=[(-1.6, 4.8)], spikes=SPIKES_FLOOR,
             ropes=[((-3.0, -0.2), (-0.4, -1.0))],
             anchors=[(0.4, -1.2), (3.0, -1.2), (1.0, 0.9), (2.2, -3.4)], budget=1, win=[1, "AB"])
# A barrel rests on a rope over an enemy standing on the ground, and rolls off onto it once the
# figures fall; cutting the rope early wastes it.
DROP = L(11, figures=[(-1.5, 4.8)], enemies=[W(1.6, -4.0)], barrels=[(1.6, 1.4)], spikes=SPIKES_LEFT,
         ropes=[((0.6, 0.7), (2.8, 0.7))],
         anchors=[(-3.0, -1.2), (-0.4, -1.2), (-1.8, 0.9)], budget=1, win=["AB"])
# Three figures, two ropes: the middle one lands on a wall.
THREE_WALL = L(13, figures=[(-1.75, 4.8), (0.0, 4.8), (1.75, 4.8)], spikes=[(-2.1, -4.6), (2.1, -4.6)],
               ground=STONE, blockColor=STONE, solids=[("Wall", 0.0, -4.6, -2.0, 1.0)],
               anchors=[(-3.0, 0.4), (-0.6, -0.6), (0.6, -0.6), (3.0, 0.4), (-1.6, -3.2), (1.6, -3.2)], budget=2,
               win=["AB", "CD"])
# Two enemies fall either side of the friend.
FLANKED = L(14, figures=[(0.0, 4.8)], enemies=[(-2.2, 4.8), (2.2, 4.8)], spikes=SPIKES_FLOOR,
            anchors=[(-1.4, -1.0), (1.4, -1.0), (-2.8, -2.8), (2.8, -2.8), (0.0, 1.2)], budget=1, win=["AB"])
PAIR_HIGH_LOW = L(19, figures=[(-1.7, 4.8), (1.7, 4.8)], enemies=[(0.0, 4.8)], spikes=SPIKES_FLOOR,
                  anchors=[(-3.0, -0.2), (-0.6, -1.4), (0.6, -1.4), (3.0, -0.2), (-0.9, 1.0), (0.9, 1.0)], budget=2,
                  win=["AB", "CD"])
# Three figures, three ropes, rings high and low.
THREE = L(20, figures=[(-1.75, 4.8), (0.0, 5.4), (1.75, 4.8)], spikes=SPIKES_FLOOR,
          anchors=[(-3.0, 0.2), (-0.6, -1.2), (-1.3, -2.4), (1.3, -2.4), (0.6, -1.2), (3.0, 0.2), (0.0, 1.6)],
          budget=3, win=["AB", "CD", "EF"])
# Three figures and two enemies, four ropes: the fourth must catch nobody.
FOUR = L(29, figures=[(-1.75, 4.8), (0.0, 5.4), (1.75, 4.8)], enemies=[(-0.9, 6.2), (0.9, 6.2)],
         spikes=SPIKES_FLOOR,
         anchors=[(-3.0, 0.2), (-0.6, -1.2), (-1.3, -2.4), (1.3, -2.4), (0.6, -1.2), (3.0, 0.2), (-3.0, -2.0),
                  (-2.2, -3.6)],
         budget=4, win=["AB", "CD", "EF", "GH"])


def more(spec, sky, **kw):
    """A layout under another sky, with fields changed (more rings, enemies, a larger budget)."""
    m = dict(spec, sky=SKIES[sky % len(SKIES)])
    m.update(kw)
    return m


LEVELS = [
    BASIC,                                                          # 1
    CHOOSE,                                                         # 2
    LEDGE,                                                          # 3
    TWO,                                                            # 4
    ENEMY,                                                          # 5
    WALL,                                                           # 6
    CUT,                                                            # 7
    mirror(LEDGE, 7),                                               # 8
    mirror(WALL, 8),                                                # 9
    RAISED,                                                         # 10
    CUT_LEFT,                                                       # 11
    DROP,                                                           # 12
    more(DROP, 12, anchors=DROP["anchors"] + [(0.0, 1.6)], ground=MOSS),  # 13
    more(mirror(THREE_WALL, 13), 13, ground=MOSS),                  # 14
    FLANKED,                                                        # 15
    mirror(CUT, 15),                                                # 16
    more(CUT, 16, anchors=CUT["anchors"] + [(1.2, 1.6)], ground=STONE),  # 17
    TRAP,                                                           # 18
    mirror(THREE_WALL, 18),                                         # 19
    PAIR_HIGH_LOW,                                                  # 20
    THREE,                                                          # 21
    mirror(FLANKED, 21),                                            # 22
    mirror(PAIR_HIGH_LOW, 22),                                      # 23
    mirror(THREE, 23),                                              # 24
    more(WALL, 24, anchors=WALL["anchors"] + [(-1.8, -3.3)], ground=MOSS, blockColor=WOOD),  # 25
    more(THREE, 25, ground=STONE),                                  # 26
    more(THREE, 26, anchors=THREE["anchors"][:6] + [(-3.0, -2.0), (-2.2, -3.6)], budget=4,
         win=["AB", "CD", "EF", "GH"], enemies=[(-0.9, 6.2)]),                             # 27
    more(mirror(THREE, 27), 27, anchors=mirror(THREE, 27)["anchors"][:6] + [(3.0, -2.0), (2.2, -3.6)], budget=4,
         win=["AB", "CD", "EF", "GH"]),                             # 28
    more(mirror(THREE, 28), 28, ground=MOSS),                       # 29
    FOUR,                                                           # 30
]


def levels():
    out = []
    for n, spec in enumerate(LEVELS):
        spec = dict(spec)
        spec["name"] = n + 1
        out.append(spec)
    return out


CANDIDATES = LEVELS
LEVELS = levels()
