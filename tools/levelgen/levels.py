"""The shipped levels, in play order (easiest first). See levelgen.py for the record's fields.

Every level keeps levelgen's rules (rings apart, landing points clear of the anchors, cut pieces
clear of the anchors, every falling figure meets a slow-motion zone) and was proven with
tumblewick-solve's robust pass: a winning plan that wins, and a losing plan that loses, in at
least 95 % of the variants. `win` is the plan the level is laid out for; the solver may find
others. No level is another one mirrored or under another sky: each has a layout of its own, and
the list's comments say in one line what each is about.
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
         anchors=[(-3.0, -0.6), (-0.55, -0.6), (0.55, -0.6), (3.0, -0.6), (0.0, 0.6)], budget=2, win=["AB", "CD"])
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
           anchors=[(-3.0, -1.2), (-0.3, -1.2), (2.8, -1.2), (0.2, -3.0)], budget=1, win=["AB"])
# A barrel rests on a rope over an enemy standing on the ground, and rolls off onto it once the
# figures fall; cutting the rope early wastes it.
DROP = L(11, figures=[(-1.5, 4.8)], enemies=[W(1.6, -3.5)], barrels=[(1.6, 1.4)], spikes=SPIKES_LEFT,
         ropes=[((0.6, 0.7), (2.8, 0.7))],
         anchors=[(-3.0, -1.2), (-0.4, -1.2), (-1.8, 0.9)], budget=1, win=["AB"])
# Three figures, two ropes: the middle one lands on a wall.
THREE_WALL = L(13, figures=[(-1.75, 4.8, 45), (0.0, 4.8, 180), (1.75, 4.8, -45)], spikes=[(-2.1, -4.6), (2.1, -4.6)],
               ground=STONE, blockColor=STONE, solids=[("Wall", 0.0, -4.6, -2.0, 1.0)],
               anchors=[(-3.0, 0.25), (-0.6, -0.6), (0.6, -0.6), (3.0, 0.25), (-1.6, -3.2), (1.6, -3.2)], budget=2,
               win=["AB", "CD"])
# Two enemies fall either side of the friend.
FLANKED = L(14, figures=[(0.0, 4.8)], enemies=[(-2.2, 4.8), (2.2, 4.8)], spikes=SPIKES_FLOOR,
            anchors=[(-1.4, -1.0), (1.4, -1.0), (-2.8, -2.8), (2.8, -2.8), (0.0, 1.2)], budget=1, win=["AB"])
# Two upside-down friends with an enemy between them, level with them, so it starts clear of the
# level caption above.
PAIR_HIGH_LOW = L(19, figures=[(-1.7, 4.8, 180), (1.7, 4.8, 180)], enemies=[(0.0, 4.6)], spikes=SPIKES_FLOOR,
                  anchors=[(-3.0, -0.2), (-0.6, -1.4), (0.6, -1.4), (3.0, -0.2), (-0.9, 1.0), (0.9, 1.0)], budget=2,
                  win=["AB", "CD"])
# Three figures, three ropes, rings high and low.
THREE = L(20, figures=[(-1.75, 4.8), (0.0, 5.4, 180), (1.75, 4.8)], spikes=SPIKES_FLOOR,
          anchors=[(-3.0, 0.2), (-0.6, -1.2), (-1.3, -2.4), (1.3, -2.4), (0.6, -1.2), (3.0, 0.2), (0.0, 1.6)],
          budget=3, win=["AB", "CD", "EF"])
# Layouts in world units (W points): the ground's top is at y -4.6, the figures freeze in slow
# motion at about y 1.4, rings stay within x +-2.64. Bodies fall only about a unit before they
# freeze, so none starts much above the others: the level caption reaches down to y 3.7 (x within
# +-1.6) and the restart and settings buttons to y 3.07 (x beyond 2.29), and nothing may be under
# them when input opens (a body's hips at most about y 3.4 in the middle, 2.9 under the buttons).
# A pit between two ledges, spikes at its bottom: a rope across the pit's mouth.
PIT = L(7, figures=[W(0.0, 3.0, -10)], ground=STONE, blockColor=STONE,
        solids=[("Ledge L", -2.0, -4.6, -2.8, 1.5), ("Ledge R", 2.0, -4.6, -2.8, 1.5)],
        spikes=[(0.0, -4.6, 2.5)],
        anchors=[W(-1.6, -1.5), W(1.6, -1.5), W(-0.5, -3.6), W(2.2, 0.2)], budget=1, win=["AD"])
# A wall with spikes on its face: a rope that sags towards the wall hands the figure to them.
SPIKE_WALL = L(8, figures=[W(0.72, 3.0, 180)], ground=STONE, blockColor=STONE,
               solids=[("Wall", -1.9, -4.6, 0.2, 0.5)],
               spikes=[(-1.65, -2.0, 2.0, -90), (0.5, -4.6, 4.0)],
               anchors=[W(-0.75, -2.3), W(2.45, -0.5), W(-1.0, -0.5), W(0.9, -3.4)], budget=1, win=["CB"])
# Two figures, one rope: a long one holds both.
SHARED = L(11, figures=[W(-1.0, 3.0), W(1.0, 3.0)], spikes=SPIKES_FLOOR,
           anchors=[W(-2.55, -2.0), W(2.55, -2.0), W(0.0, -3.6), W(-2.3, 0.6), W(2.3, 0.6)], budget=1, win=["AB"])
# The enemy falls onto a barrel on a step; a ring near the barrel is a trap (its blast frees the
# rope there); the friend starts upside down.
BARREL_STEP = L(13, figures=[W(-1.35, 3.0, 180)], enemies=[W(2.0, 3.0)], ground=WOOD, blockColor=WOOD,
                solids=[("Step", 2.1, -4.6, -1.0, 1.2)], barrels=[W(2.1, -0.425)],
                spikes=[(-1.4, -4.6, 2.6)],
                anchors=[W(-2.55, -2.2), W(-0.3, -2.2), W(0.6, -1.0), W(-2.4, 0.4)], budget=1, win=["AB"])
# Two pre-placed ropes: one holds the friend, the other the enemy; cut the right one.
CUT_TWO = L(16, figures=[W(-1.45, 3.0)], enemies=[W(1.5, 3.0, -30)], spikes=SPIKES_FLOOR,
            ropes=[(W(-2.6, -1.0), W(-0.3, -1.0)), (W(0.4, -0.6), W(2.6, -0.6))],
            anchors=[W(-1.9, -2.8), W(0.3, -2.8), W(1.4, -3.2)], budget=1, win=[2, "AB"])
# A spire with spikes on both faces splits the pit: ropes sagging towards it hand the figures over.
SPIRE = L(17, figures=[W(-1.5, 3.0, 180), W(1.5, 3.0, 180)], ground=STONE, blockColor=STONE,
          solids=[("Spire", 0.0, -4.6, -0.4, 0.5)],
          spikes=[(-0.25, -2.0, 2.4, 90), (0.25, -2.0, 2.4, -90), (-1.5, -4.6, 2.3), (1.5, -4.6, 2.3)],
          anchors=[W(-2.55, -0.3), W(-0.45, -0.3), W(0.45, -0.3), W(2.55, -0.3), W(-1.1, -2.8), W(1.1, -2.8)],
          budget=2, win=["AB", "CD"])
# A barrel at the bottom of a pit between spiked shelves: the enemy falls onto it; catch the
# friend, not the enemy.
BARREL_PIT = L(19, figures=[W(-1.5, 3.0, -45)], enemies=[W(0.55, 3.0, 30)], ground=STONE, blockColor=STONE,
               solids=[("Shelf L", -1.7, -4.6, -2.6, 1.9), ("Shelf R", 1.9, -4.6, -2.6, 1.9)],
               barrels=[W(0.1, -4.025)], spikes=[(-1.7, -2.6, 1.8), (1.9, -2.6, 1.8)],
               anchors=[W(-2.6, -1.0), W(-0.4, -1.0), W(0.3, -1.8), W(2.5, -0.4)], budget=1, win=["AB"])
# Two friends share a rope; the enemy beside them must fall past it.
SHARED_ENEMY = L(22, figures=[W(-1.45, 3.0, 180), W(0.4, 3.0, 180)], enemies=[W(2.2, 3.0, 90)],
                 spikes=SPIKES_FLOOR,
                 anchors=[W(-2.6, -1.8), W(1.55, -1.8), W(-0.6, -3.4), W(2.6, -1.0)], budget=1, win=["AB"])
# The enemy rests on a pre-placed rope over a barrel: cut it, and the enemy blows up on the barrel.
CUT_ONTO_BARREL = L(23, figures=[W(-1.62, 3.0)], enemies=[W(1.3, 3.0)], ground=WOOD, blockColor=WOOD,
                    barrels=[W(1.3, -4.025)], spikes=[(-1.6, -4.6, 2.2)], ropes=[(W(0.2, -0.6), W(2.4, -0.6))],
                    anchors=[W(-2.64, -1.6), W(-0.62, -1.6), W(-1.5, 0.6)], budget=1, win=[1, "AB"])
# Three friends over a tower with spiked faces: the middle one lands on the tower, the two lying
# on their sides either side of it, heads in, each need a rope.
TOWER = L(24, figures=[W(-1.6, 3.0, -90), W(0.0, 3.3), W(1.6, 3.0, 90)], ground=MOSS, blockColor=STONE,
          solids=[("Tower", 0.0, -4.6, -1.0, 1.2)],
          spikes=[(-0.6, -2.8, 2.6, 90), (0.6, -2.8, 2.6, -90), (-1.9, -4.6, 1.8), (1.9, -4.6, 1.8)],
          anchors=[W(-2.64, -1.0), W(-0.45, -0.4), W(0.45, -0.4), W(2.64, -1.0), W(-1.6, -3.0), W(1.6, -3.0)],
          budget=2, win=["AB", "CD"])
# Two pits between three ledges, the middle one spiked: a friend over each pit, the enemy
# dropping onto the middle ledge between the ropes.
TWO_PITS = L(24, figures=[W(-1.3, 3.0, 180), W(1.55, 3.0, 180)], enemies=[W(0.1, 2.9)], ground=STONE, blockColor=STONE,
             solids=[("Ledge L", -2.3, -4.6, -2.6, 0.7), ("Ledge M", 0.0, -4.6, -2.6, 0.8),
                     ("Ledge R", 2.3, -4.6, -2.6, 0.7)],
             spikes=[(0.0, -2.6, 0.6), (-1.175, -4.6, 1.5), (1.175, -4.6, 1.5)],
             anchors=[W(-2.35, -1.3), W(-0.3, -1.3), W(0.5, -1.95), W(2.6, -2.0), W(2.3, 0.5), W(-1.2, -3.6)],
             budget=2, win=["AB", "CD"])
# Two friends over a pit share one rope, tied from the right ledge up to the high ring on the
# left; the enemy falls onto the spiked right ledge.
PIT_TWO = L(25, figures=[W(-0.85, 3.0, 180), W(0.85, 3.0, 180)], enemies=[W(2.3, 2.9, 15)], ground=STONE,
            blockColor=STONE, solids=[("Ledge L", -2.1, -4.6, -2.0, 1.1), ("Ledge R", 2.1, -4.6, -2.0, 1.1)],
            spikes=[(2.1, -2.0, 1.0), (0.0, -4.6, 3.0)],
            anchors=[W(-2.35, -1.2), W(2.05, -1.2), W(0.0, -3.4), W(-2.3, 0.6), W(0.0, -2.2)], budget=1, win=["BD"])
# The spire again, its top spiked, with an enemy dropping onto it between the friends.
SPIRE_ENEMY = L(26, figures=[W(-1.45, 3.0, -20), W(1.45, 3.0, 20)], enemies=[W(0.0, 3.4, 180)],
                ground=STONE, blockColor=STONE, solids=[("Spire", 0.0, -4.6, -0.6, 0.5)],
                spikes=[(-0.25, -2.2, 2.4, 90), (0.25, -2.2, 2.4, -90), (0.0, -0.6, 0.5),
                        (-1.5, -4.6, 2.3), (1.5, -4.6, 2.3)],
                anchors=[W(-2.55, -0.6), W(-0.5, 0.1), W(0.5, 0.1), W(2.55, -0.6), W(-1.1, -2.8), W(1.1, -2.8)],
                budget=2, win=["AB", "CD"])
# A friend on a pre-placed rope, the enemy upside down on another, a second friend between them
# and a little higher needing a new rope: keep one, cut the other, tie one.
CUT_THREE = L(27, figures=[W(-1.62, 3.0), W(0.0, 3.3)], enemies=[W(1.62, 3.0, 180)], spikes=SPIKES_FLOOR,
              ropes=[(W(-2.64, -2.2), W(-0.6, -2.2)), (W(0.6, -1.6), W(2.64, -1.6))],
              anchors=[W(-1.05, -0.6), W(1.05, -0.6), W(-2.3, 0.6), W(2.3, 0.6)], budget=1, win=[2, "AB"])
# Friends either side of a tower whose top is spiked; the enemy drops onto it.
TOWER_ENEMY = L(28, figures=[W(-1.6, 3.0), W(1.6, 3.0)], enemies=[W(0.0, 3.4, 180)],
                ground=WOOD, blockColor=STONE, solids=[("Tower", 0.0, -4.6, -2.0, 1.2)],
                spikes=[(0.0, -2.0, 1.2), (-1.9, -4.6, 1.8), (1.9, -4.6, 1.8)],
                anchors=[W(-2.64, -0.8), W(-0.5, -0.8), W(0.5, -0.8), W(2.64, -0.8), W(-1.3, -3.2), W(1.3, -3.2)],
                budget=2, win=["AB", "CD"])
# A spiked beam in mid-air: a rope tied low sags onto its teeth; tie it high.
BEAM = L(30, figures=[W(0.0, 3.0, 180)], ground=MOSS, blockColor=WOOD, solids=[("Beam", 0.0, -2.0, -1.8, 3.0)],
         spikes=[(0.0, -1.8, 3.0), (-2.2, -4.6, 1.4), (2.2, -4.6, 1.4)],
         anchors=[W(-1.4, 0.3), W(1.4, 0.3), W(-2.4, -1.0), W(2.4, -1.0), W(0.0, -3.4)], budget=1, win=["AB"])


LEVELS = [
    BASIC,          # 1  one rope under the figure
    CHOOSE,         # 2  which two rings make the rope
    LEDGE,          # 3  a ledge saves one figure, the rope the other
    TWO,            # 4  two figures, two ropes
    ENEMY,          # 5  the enemy must fall onto the spikes
    WALL,           # 6  a wall splits the pit
    CUT,            # 7  cut the rope that would save the enemy
    PIT,            # 8  a pit between ledges
    SPIKE_WALL,     # 9  spikes on a wall's face
    RAISED,         # 10 spikes raised on a block
    SHARED,         # 11 two figures share one rope
    DROP,           # 12 a barrel rolls onto the enemy below
    BARREL_STEP,    # 13 the enemy blows up on a barrel; a ring near it is a trap
    THREE_WALL,     # 14 three figures, the middle one lands on a wall
    FLANKED,        # 15 enemies either side of the friend
    CUT_TWO,        # 16 two pre-placed ropes, cut the right one
    SPIRE,          # 17 a spire with spiked faces
    TRAP,           # 18 a barrel's ring pulls off its pillar
    BARREL_PIT,     # 19 a barrel in a pit between spiked shelves
    PAIR_HIGH_LOW,  # 20 two friends, an enemy dropping between them
    THREE,          # 21 three figures tumbling, three ropes
    SHARED_ENEMY,   # 22 two friends share a rope, the enemy falls past it
    CUT_ONTO_BARREL,  # 23 cut the enemy's rope over a barrel
    TWO_PITS,       # 24 two friends over two pits, the enemy drops onto the spiked ledge between
    PIT_TWO,        # 25 two upside-down friends share a sloping rope over a pit, the enemy meets a spiked ledge
    SPIRE_ENEMY,    # 26 an enemy drops onto a spiked spire between two friends
    CUT_THREE,      # 27 keep one pre-placed rope, cut the other, tie a new one
    TOWER_ENEMY,    # 28 an enemy drops onto a spiked tower between two friends
    BEAM,           # 29 a spiked beam in mid-air
    TOWER,          # 30 three figures over a tower with spiked faces, two lying on their sides, two ropes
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
