#!/usr/bin/env python3
"""Level authoring kit: builds level files (assets/Levels/Level_<n>.json) from the game's templates.

A level is described as a small record (figures, enemies, spikes, barrels, anchors, rope budget,
pre-placed ropes, slow-motion zones, blocks, sky colours); `build_level` turns it into a scene
file, inlining copies of Templates/Stickman, EnemyStickman, Spikes, TNT, Anchor, Rope and
SlowTrigger with their ids prefixed so every id in the file stays unique. The level's sky is a
sky material of its own (assets/Data/Skies/Level_<n>.json, `build_sky`), which the level's
`LevelBehaviour._skybox` names and sets on the engine's sky when the level starts.

    python3 tools/levelgen/levelgen.py               # writes the shipped levels (levels.LEVELS)
    python3 tools/levelgen/levelgen.py --check       # only checks the shipped levels' rules
    python3 tools/levelgen/levelgen.py --candidates  # every candidate as Level_Cand<k>, for measuring
    python3 tools/levelgen/levelgen.py --clean       # removes the Level_Cand<k> files (and skies) again
"""
import copy
import json
import math
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

ANCHOR_LAYER = 8

# levels.py is written on a grid of x in [-3, 3] (anchors at the walls) and y from the floor
# (-4.0, where grounded barrels and enemies stand) up to the slow-motion line (3.2), with the
# figures' drop above it (4.8 for the first row, up to 6.4 for rows staggered above it). The main
# camera shows x in [-3.25, 3.25] and y in [-5.77, 5.77]; the level caption and coin counter take
# the top fifth (y above about 3.4). build_level fits the grid into the clear play area: x is
# narrowed so the outer rings keep a margin from the screen edge; between the floor and the
# slow-motion line y is pressed down; above that line everything moves down with the line, and
# rows staggered above the first row come closer to it, so every figure freezes in slow motion
# below the HUD.
X_SCALE = 0.88
FIGURE_X_SCALE = 0.95   # figures keep more of their spread, so outstretched arms stay apart
FLOOR_Y = -4.0
SLOW_Y = 3.2
Y_SCALE = 0.75
FIRST_ROW_Y = 4.8
ROW_SCALE = 0.5
BARREL_HALF_HEIGHT = 0.575   # half the height of the barrel's collider (Templates/TNT)


class W(tuple):
    """A point given in world units, placed as it stands (a figure standing on a platform, a barrel
    on a ledge), where the grid's fitting would move it off what it stands on."""

    def __new__(cls, x, y, *rest):
        return super().__new__(cls, (x, y) + rest)


def fit_x(x):
    return round(x * X_SCALE, 3)


def fit_y(y):
    if y <= FLOOR_Y:
        return y
    if y <= SLOW_Y:
        return round(FLOOR_Y + (y - FLOOR_Y) * Y_SCALE, 3)
    shift = (SLOW_Y - FLOOR_Y) * (1 - Y_SCALE)
    if y <= FIRST_ROW_Y:
        return round(y - shift, 3)
    return round(FIRST_ROW_Y - shift + (y - FIRST_ROW_Y) * ROW_SCALE, 3)


def fit(p):
    if isinstance(p, W):
        return (p[0], p[1])
    return (fit_x(p[0]), fit_y(p[1]))


def fit_figure(p):
    if isinstance(p, W):
        return (p[0], p[1])
    return (round(p[0] * FIGURE_X_SCALE, 3), fit_y(p[1]))
_templates = {}


def template(name):
    if name not in _templates:
        with open(os.path.join(ASSETS, "Templates", name + ".json")) as f:
            _templates[name] = json.load(f)["objects"][0]
    return copy.deepcopy(_templates[name])


def _ids(obj, out):
    if "id" in obj:
        out.add(obj["id"])
    for c in obj.get("children", []):
        _ids(c, out)


def _remap(value, ids, prefix):
    if isinstance(value, dict):
        if set(value.keys()) == {"ref"} and isinstance(value["ref"], str):
            target, _, comp = value["ref"].partition(":")
            if target in ids:
                return {"ref": prefix + target + (":" + comp if comp else "")}
            return value
        return {k: _remap(v, ids, prefix) for k, v in value.items()}
    if isinstance(value, list):
        return [_remap(v, ids, prefix) for v in value]
    return value


def _prefix_ids(obj, ids, prefix):
    if "id" in obj:
        obj["id"] = prefix + obj["id"]
    for comp in obj.get("components", []):
        if "fields" in comp:
            comp["fields"] = _remap(comp["fields"], ids, prefix)
    for c in obj.get("children", []):
        _prefix_ids(c, ids, prefix)


def instance(name, prefix, position=None, display=None):
    """A copy of a template with its ids prefixed, placed at `position`."""
    obj = template(name)
    ids = set()
    _ids(obj, ids)
    _prefix_ids(obj, ids, prefix)
    if position is not None:
        obj.setdefault("transform", {})["localPosition"] = [float(position[0]), float(position[1]), 0.0]
    if display:
        obj["name"] = display
    return obj


def figure_angle(p):
    """A figure's pose: how far it is turned (degrees, counter-clockwise) when it starts falling,
    the third value of (x, y, angle); 0 stands upright with its arms out."""
    return float(p[2]) if len(p) > 2 else 0.0


def figure(template_name, prefix, p, display):
    """A stick figure (or enemy) from its template at the fitted point of `p`, turned to its pose."""
    o = instance(template_name, prefix, fit_figure(p), display)
    if figure_angle(p):
        o["transform"].pop("localRotation", None)
        o["transform"]["localEulerAngles"] = [0, 0, figure_angle(p)]
    return o


def find(obj, pred):
    if pred(obj):
        return obj
    for c in obj.get("children", []):
        r = find(c, pred)
        if r:
            return r
    return None


def block(name, x, y, w, h, color, angle=0.0):
    o = {"name": name, "tag": "Obstacle", "transform": {"localPosition": [x, y, 0]},
         "components": [
             {"type": "BlockRenderer", "fields": {"_size": [w, h], "_cornerRadius": 0.2, "_color": color}},
             {"type": "BoxCollider", "fields": {"size": [w, h, 2]}}]}
    if angle:
        o["transform"]["localEulerAngles"] = [0, 0, angle]
    return o


SPIKES_WIDTH = 2.0   # Templates/Spikes: five spikes on a 2-unit base


def spikes(prefix, sp, display):
    """A row of spikes at (x, y) in world units (y: the bottom of its base), SPIKES_WIDTH wide, or
    (x, y, width): narrower or wider, with as many spikes as fit at the template's spacing, or
    (x, y, width, angle): turned by `angle` degrees about (x, y), counter-clockwise (90: the teeth
    point left, on a wall's left face; -90: right; 180: down, under a ceiling)."""
    x, y = sp[0], sp[1]
    o = instance("Spikes", prefix, (x, y), display)
    if len(sp) > 3 and sp[3]:
        o["transform"].pop("localRotation", None)
        o["transform"]["localEulerAngles"] = [0, 0, sp[3]]
    if len(sp) > 2 and sp[2] != SPIKES_WIDTH:
        k = sp[2] / SPIKES_WIDTH
        for c in o["components"]:
            if c["type"] == "SpikesRenderer":
                c["fields"]["_width"] = sp[2]
                c["fields"]["_count"] = max(2, int(round(c["fields"]["_count"] * k)))
            if c["type"] == "BoxCollider":
                c["fields"]["size"][0] = round(c["fields"]["size"][0] * k, 3)
        for child in o.get("children", []):
            for c in child.get("components", []):
                if c["type"] == "BoxCollider":
                    c["fields"]["size"][0] = round(c["fields"]["size"][0] * k, 3)
    return o


def slow_zone(i, x, y, w, h=0.6):
    o = template("SlowTrigger")
    o["name"] = "Slow Motion Zone" + ("" if i == 0 else " %d" % (i + 1))
    o["transform"] = {"localPosition": [fit_x(x), fit_y(y), 0]}
    for c in o["components"]:
        if c["type"] == "BoxCollider":
            c["fields"]["size"] = [round(w * X_SCALE, 3), h, 2.0]
    return o


def barrel(prefix, x, y, as_anchor=False, display="Barrel", world=False):
    """A barrel from Templates/TNT. Its top ring is a rope anchor in the template (layer 8 with a
    RopePointBehaviour); a barrel that is not meant to hold ropes loses the ring, the anchor
    behaviour and the anchor layer, and the barrel's `_ropePoint` names the top's collider instead,
    so the blast still switches that top off."""
    o = instance("TNT", prefix, barrel_centre(x, y, world), display)
    a = find(o, lambda n: n.get("name") == "Anchor")
    points = [c for c in a["components"] if c["type"] == "RopePointBehaviour"]
    if as_anchor:
        # Exactly one anchor behaviour on the top, whatever the template holds.
        keep = points[0] if points else {"type": "RopePointBehaviour", "fields": {"_circle": {"ref": a["id"]}}}
        a["components"] = [c for c in a["components"] if c["type"] != "RopePointBehaviour"] + [keep]
        a["layer"] = ANCHOR_LAYER
    else:
        a["components"] = [c for c in a["components"] if c["type"] not in ("RopePointBehaviour", "RingRenderer")]
        a.pop("layer", None)
        for c in o["components"]:
            if c["type"] == "TNTBehaviour":
                c["fields"]["_ropePoint"] = {"ref": a["id"] + ":SphereCollider"}
    return o


def placed_rope(prefix, name, start, end, slack=1.03):
    """A rope tied from `start` to `end` at load (pegs drawn at both ends)."""
    start, end = fit(start), fit(end)
    o = instance("Rope", prefix, start, name)
    dx, dy = end[0] - start[0], end[1] - start[1]
    endtip = find(o, lambda n: n.get("name") == "End")
    endtip["transform"] = {"localPosition": [dx, dy, 0]}
    sim = find(o, lambda n: n.get("name") == "Simulated Rope")
    sim["transform"] = {"localPosition": [dx / 2, dy / 2, 0]}
    for c in sim["components"]:
        if c["type"] == "Rope":
            c["fields"]["_template"]["length"] = round(math.hypot(dx, dy) * slack, 3)
    return o


def peg(name, p):
    """The ring drawn where a pre-placed rope is tied: at the rope's end, fitted as the rope is."""
    x, y = fit(p)
    return {"name": name, "transform": {"localPosition": [x, y, 0]},
            "components": [{"type": "RingRenderer", "fields": {"_radius": 0.14, "_thickness": 0.07,
                                                              "_color": "#dfe7f2", "_pulsePeriod": 0}}]}


ANCHOR_NAMES = ["A", "B", "C", "D", "E", "F", "G", "H"]


def build_level(spec):
    """spec: dict with name, sky (top, bottom), ground colour, figures [(x,y)], enemies [(x,y)],
    spikes [(x,y) or (x,y,width)], barrels [(x,y,as_anchor)], anchors [(x,y)], budget, ropes [(start, end)],
    zones [(x,y,w)], blocks [(name,x,y,w,h,angle)] on the grid, solids [(name, x, bottom, top, width)]
    in world units (platforms and walls), win: the intended winning plan (pre-placed rope numbers
    to cut, then anchor pairs such as "AD"; a barrel's anchor is "T1", "T2", ...). Points given as
    W(x, y) are in world units."""
    name = "Level_" + str(spec["name"])
    kids = []
    kids.append(block("Ground", 0, -5.2, 7.4, 1.2, spec.get("ground", "#5fc46a")))
    for i, b in enumerate(spec.get("blocks", [])):
        bname, x, y, w, h = b[:5]
        kids.append(block(bname, fit_x(x), fit_y(y), w * X_SCALE, h * Y_SCALE, spec.get("blockColor", "#c9975f"), b[5] if len(b) > 5 else 0.0))
    for solid, x, bottom, top, width in spec.get("solids", []):
        kids.append(block(solid, x, round((bottom + top) / 2, 3), width, round(top - bottom, 3),
                          spec.get("blockColor", "#c9975f")))
    for i, sp in enumerate(spec.get("spikes", [])):
        kids.append(spikes("sp%d" % i, sp, "Spikes %d" % (i + 1)))
    for i, z in enumerate(spec.get("zones", [(0, 3.2, 7.0)])):
        kids.append(slow_zone(i, *z))
    kids.append({"name": "Stickmans", "components": [{"type": "StickmanListHandler"}],
                 "children": [figure("Stickman", "p%d" % i, pos, "Stickman %d" % (i + 1))
                              for i, pos in enumerate(spec["figures"])]})
    kids.append({"name": "Enemies", "components": [{"type": "EnemyStickmanListHandler"}],
                 "children": [figure("EnemyStickman", "e%d" % i, pos, "Enemy %d" % (i + 1))
                              for i, pos in enumerate(spec.get("enemies", []))]})
    for i, b in enumerate(spec.get("barrels", [])):
        kids.append(barrel("tnt%d" % i, b[0], b[1], b[2] if len(b) > 2 else False, "Barrel %d" % (i + 1),
                           isinstance(b, W)))
    anchors = []
    for i, a in enumerate(spec["anchors"]):
        anchors.append(instance("Anchor", "a%d" % i, fit(a), "Anchor " + ANCHOR_NAMES[i]))
    kids.append({"name": "Anchors", "components": [{"type": "RopePointHelper"}], "children": anchors})
    kids.append({"name": "Input Wall", "layer": 9,
                 "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": [40, 40, 0.02]}}]})
    kids.append({"name": "Rope Input",
                 "components": [{"type": "RopePointerSelector", "fields": {"_ropePointLayer": 1 << ANCHOR_LAYER}}]})
    ropes = {"id": "ropes", "name": "Ropes",
             "components": [
                 {"type": "RopeSolver"},
                 {"type": "RopeGenerator", "fields": {"_ropeAmountVariable": {"asset": "Data/RopeAmount"},
                                                      "_solver": {"ref": "ropes:RopeSolver"},
                                                      "_ropeTemplate": {"template": "Templates/Rope"},
                                                      "_ropeAmount": spec["budget"]}},
                 {"type": "RopeLineCutController", "fields": {"lineRenderer": {"ref": "cutLine:LineRenderer"}}}],
             "children": [{"id": "cutLine", "name": "Cut Line",
                           "components": [{"type": "LineRenderer",
                                           "fields": {"_useWorldSpace": True, "_width": 0.0045,
                                                      "_startColor": "#ffffffee", "_endColor": "#ffffffee",
                                                      "_dashLength": 26, "_gapLength": 16}}]}]}
    for i, r in enumerate(spec.get("ropes", [])):
        start, end = r[0], r[1]
        ropes["children"].append(placed_rope("r%d" % i, "Rope %d" % (i + 1), start, end))
        kids.append(peg("Peg %d Start" % (i + 1), start))
        kids.append(peg("Peg %d End" % (i + 1), end))
    kids.append(ropes)
    root = {"id": "level", "name": name,
            "components": [{"type": "LevelBehaviour", "fields": {"_skybox": {"asset": sky_path(name)}}},
                           {"type": "LevelController"}],
            "children": kids}
    return {"name": name, "objects": [root]}


# The rules every level keeps, checked on the fitted layout before anything is written.
ANCHOR_RADIUS = 0.42          # the anchor's pressable sphere (Templates/Anchor)
BARREL_ANCHOR_RADIUS = 0.3    # the ring on a barrel's top (Templates/TNT)
BARREL_ANCHOR_HEIGHT = 0.86   # above the barrel's centre
PEG_RADIUS = 0.14             # the ring drawn at a pre-placed rope's end
LANDING_CLEARANCE = 1.0       # a figure lands on a rope at least this far from any anchor or peg
PIECE_CLEARANCE = 0.15        # beyond an anchor's sphere, a hanging cut piece keeps this much room
CUT_SPAN = (0.3, 0.7)         # where along a pre-placed rope a player's swipe may cross it
PLACED_SLACK = 1.03           # a pre-placed rope's length over the distance of its pegs


class LevelRuleError(Exception):
    pass


def anchor_points(spec):
    """The points a rope can be tied to, by the names a winning plan uses: "A", "B", ... for the
    anchors, "T1", "T2", ... for the barrels that are anchors (numbered among all barrels)."""
    out = {ANCHOR_NAMES[i]: fit(a) for i, a in enumerate(spec["anchors"])}
    for i, b in enumerate(spec.get("barrels", [])):
        if len(b) > 2 and b[2]:
            bx, by = barrel_centre(b[0], b[1], isinstance(b, W))
            out["T%d" % (i + 1)] = (bx, round(by + BARREL_ANCHOR_HEIGHT, 3))
    return out


def rings(spec):
    """Every ring of the level as (label, (x, y), radius): anchors, barrel anchors, pegs."""
    out = []
    for i, a in enumerate(spec["anchors"]):
        out.append(("anchor " + ANCHOR_NAMES[i], fit(a), ANCHOR_RADIUS))
    for name, p in anchor_points(spec).items():
        if name.startswith("T"):
            out.append(("barrel %s's anchor" % name[1:], p, BARREL_ANCHOR_RADIUS))
    for i, r in enumerate(spec.get("ropes", [])):
        out.append(("rope %d's start peg" % (i + 1), fit(r[0]), PEG_RADIUS))
        out.append(("rope %d's end peg" % (i + 1), fit(r[1]), PEG_RADIUS))
    return out


def barrel_centre(x, y, world=False):
    """Fitted by the barrel's bottom, so a barrel resting on a pre-placed rope still rests on it;
    `world`: (x, y) is already the barrel's centre in world units."""
    if world:
        return x, y
    return fit_x(x), round(fit_y(y - BARREL_HALF_HEIGHT) + BARREL_HALF_HEIGHT, 3)


def _point_segment_distance(p, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / length2))
    return math.hypot(p[0] - (ax + t * dx), p[1] - (ay + t * dy))


def _parse_win(spec):
    """The level's intended winning plan: (pre-placed ropes cut, [(anchor index, anchor index)])."""
    win = spec.get("win")
    if win is None:
        raise LevelRuleError("has no winning plan ('win'): landing points cannot be checked")
    points = anchor_points(spec)
    cuts, ties = [], []
    for step in win:
        if isinstance(step, int):
            if not 0 <= step - 1 < len(spec.get("ropes", [])):
                raise LevelRuleError("winning plan cuts rope %d, which the level does not have" % step)
            cuts.append(step - 1)
            continue
        ends = step if isinstance(step, tuple) else tuple(step)
        if len(ends) != 2 or ends[0] not in points or ends[1] not in points or ends[0] == ends[1]:
            raise LevelRuleError("winning plan ties %r, not two of the anchors %s" % (step, ", ".join(points)))
        ties.append(ends)
    used = [a for t in ties for a in t]
    if len(set(used)) != len(used):
        raise LevelRuleError("winning plan uses an anchor twice")
    if len(ties) != spec["budget"]:
        raise LevelRuleError("winning plan ties %d ropes, the budget is %d" % (len(ties), spec["budget"]))
    return cuts, ties


def check_level(spec):
    """The level's geometric rules; raises LevelRuleError naming the rule and what breaks it."""
    if not 1 <= len(spec["anchors"]) <= len(ANCHOR_NAMES):
        raise LevelRuleError("has %d anchors, at most %d" % (len(spec["anchors"]), len(ANCHOR_NAMES)))
    check_bodies(spec)
    # Anchor rings never overlap: every two rings keep their radii apart.
    rs = rings(spec)
    for i in range(len(rs)):
        for j in range(i + 1, len(rs)):
            (na, pa, ra), (nb, pb, rb) = rs[i], rs[j]
            d = math.hypot(pa[0] - pb[0], pa[1] - pb[1])
            if d < ra + rb:
                raise LevelRuleError("rings overlap: %s and %s are %.2f apart, less than %.2f" % (na, nb, d, ra + rb))
    # Landing points: every figure falls onto the highest rope of the winning plan (or a rope left
    # in place) below it, at least LANDING_CLEARANCE from every ring's centre.
    cuts, ties = _parse_win(spec)
    points = anchor_points(spec)
    segments = [("the winning plan's rope %s-%s" % (a, b), points[a], points[b]) for a, b in ties]
    segments += [("rope %d" % (k + 1), fit(r[0]), fit(r[1])) for k, r in enumerate(spec.get("ropes", []))
                 if k not in cuts]
    for fi, f in enumerate(spec["figures"]):
        fx, fy = fit_figure(f)
        best = None
        for name, a, b in segments:
            lo, hi = sorted((a[0], b[0]))
            if not lo <= fx <= hi or a[0] == b[0]:
                continue
            y = a[1] + (b[1] - a[1]) * (fx - a[0]) / (b[0] - a[0])
            if y < fy and (best is None or y > best[1][1]):
                best = (name, (fx, y))
        for name, x, bottom, top, width in spec.get("solids", []):
            if abs(fx - x) <= width / 2 and top < fy and (best is None or top > best[1][1]):
                best = None
                break
        if best is None:
            continue
        for rname, p, _ in rs:
            d = math.hypot(p[0] - best[1][0], p[1] - best[1][1])
            if d < LANDING_CLEARANCE:
                raise LevelRuleError("figure %d lands on %s at (%.2f, %.2f), %.2f from %s (at least %.1f)"
                                     % (fi + 1, best[0], best[1][0], best[1][1], d, rname, LANDING_CLEARANCE))
    # Cut pieces: a pre-placed rope cut anywhere a player may cut it hangs from its pegs; no piece
    # hangs into an anchor where a new rope would end.
    free = [r for r in rs if r[0].startswith("anchor") or r[0].startswith("barrel")]
    for k, r in enumerate(spec.get("ropes", [])):
        a, b = fit(r[0]), fit(r[1])
        length = math.hypot(b[0] - a[0], b[1] - a[1]) * PLACED_SLACK
        for peg_name, peg in (("start", a), ("end", b)):
            piece = (peg, (peg[0], peg[1] - length * CUT_SPAN[1]))
            for rname, p, radius in free:
                d = _point_segment_distance(p, *piece)
                if d < radius + PIECE_CLEARANCE:
                    raise LevelRuleError("rope %d cut hangs from its %s peg into %s (%.2f from its centre)"
                                         % (k + 1, peg_name, rname, d))
    # Figures and enemies that fall meet a slow-motion zone, so none is dead before input opens.
    zones = spec.get("zones", [(0, 3.2, 7.0)])
    for kind, items in (("figure", spec["figures"]), ("enemy", spec.get("enemies", []))):
        for i, p in enumerate(items):
            px, py = fit_figure(p)
            # Standing: on the ground, or on a platform's top (hips at most STANDING_HEIGHT above
            # it), clear of the spikes there.
            floors = [-4.6] + [top for _, x, _, top, width in spec.get("solids", []) if abs(px - x) <= width / 2]
            ground = [f for f in floors if 0 <= py - f <= STANDING_HEIGHT]
            if ground:
                spikes = [s for s in spec.get("spikes", [])
                          if abs(s[0] - px) < (s[2] if len(s) > 2 else SPIKES_WIDTH) / 2 + 0.2
                          and abs(s[1] - ground[0]) < 0.05]
                if spikes:
                    raise LevelRuleError("%s %d stands on spikes at x %.2f" % (kind, i + 1, px))
                continue
            inside = [z for z in zones if abs(fit_x(z[0]) - px) <= z[2] * X_SCALE / 2 - 0.3 and fit_y(z[1]) < py]
            if not inside:
                raise LevelRuleError("%s %d at (%.2f, %.2f) falls past every slow-motion zone" % (kind, i + 1, px, py))


STANDING_HEIGHT = 1.2         # a figure's hips stand 1.05 above its feet
SPAWN_CLEARANCE = 0.05        # figures' and enemies' bodies keep this much room from each other at the start
GROUND = ("Ground", 0.0, -5.2, 7.4, 1.2, 0.0)   # the level's ground block, as build_level lays it


def _part_shapes(template_name):
    """The collision shapes of a figure template's parts, in the figure's frame, as
    (part name, segment end, segment end, radius): a sphere is a segment of no length."""
    out = []
    for part in template(template_name).get("children", []):
        x, y = part.get("transform", {}).get("localPosition", [0, 0, 0])[:2]
        for c in part.get("components", []):
            f = c.get("fields", {})
            if f.get("isTrigger"):
                continue
            if c["type"] == "SphereCollider":
                out.append((part["name"], (x, y), (x, y), f["radius"]))
            elif c["type"] == "CapsuleCollider":
                half = max(0.0, f["height"] / 2 - f["radius"])
                dx, dy = (half, 0.0) if f.get("direction", 1) == 0 else (0.0, half)
                out.append((part["name"], (x - dx, y - dy), (x + dx, y + dy), f["radius"]))
    return out


def figure_shapes(template_name, p):
    """A figure's part shapes where the level places it: fitted, turned to its pose."""
    fx, fy = fit_figure(p)
    a = math.radians(figure_angle(p))
    c, s = math.cos(a), math.sin(a)

    def place(q):
        return (fx + q[0] * c - q[1] * s, fy + q[0] * s + q[1] * c)

    return [(name, place(a0), place(a1), r) for name, a0, a1, r in _part_shapes(template_name)]


def _samples(a, b, n=9):
    return [(a[0] + (b[0] - a[0]) * k / (n - 1), a[1] + (b[1] - a[1]) * k / (n - 1)) for k in range(n)]


def _segment_distance(a0, a1, b0, b1):
    """The least distance of two short segments (sampled: the figures' parts are a few tenths long)."""
    return min(min(_point_segment_distance(p, b0, b1) for p in _samples(a0, a1)),
               min(_point_segment_distance(p, a0, a1) for p in _samples(b0, b1)))


def solid_boxes(spec):
    """Every block a figure or a ring can meet, as (name, centre x, centre y, width, height, angle)
    in world units: the ground, the solids, the grid's blocks as build_level fits them."""
    out = [GROUND]
    for name, x, bottom, top, width in spec.get("solids", []):
        out.append((name, x, (bottom + top) / 2, width, top - bottom, 0.0))
    for b in spec.get("blocks", []):
        out.append((b[0], fit_x(b[1]), fit_y(b[2]), b[3] * X_SCALE, b[4] * Y_SCALE, b[5] if len(b) > 5 else 0.0))
    return out


SPIKES_HEIGHT = 0.57   # Templates/Spikes: the base and the teeth above it


def spike_boxes(spec):
    """Every row of spikes as the box its base and teeth fill, (name, centre x, centre y, width,
    height, angle), turned as build_level turns it."""
    out = []
    for i, sp in enumerate(spec.get("spikes", [])):
        width = sp[2] if len(sp) > 2 else SPIKES_WIDTH
        angle = sp[3] if len(sp) > 3 else 0.0
        a = math.radians(angle)
        half = SPIKES_HEIGHT / 2
        out.append(("Spikes %d" % (i + 1), sp[0] - half * math.sin(a), sp[1] + half * math.cos(a), width,
                    SPIKES_HEIGHT, angle))
    return out


def _box_distance(p, box):
    """How far the point is from the box (0 inside)."""
    _, cx, cy, w, h, angle = box
    a = math.radians(-angle)
    dx, dy = p[0] - cx, p[1] - cy
    lx, ly = dx * math.cos(a) - dy * math.sin(a), dx * math.sin(a) + dy * math.cos(a)
    return math.hypot(max(abs(lx) - w / 2, 0.0), max(abs(ly) - h / 2, 0.0))


def check_bodies(spec):
    """Figures and enemies start apart and outside every block; rings lie outside the blocks and
    clear of the spikes' teeth."""
    bodies = [("figure %d" % (i + 1), figure_shapes("Stickman", p)) for i, p in enumerate(spec["figures"])]
    bodies += [("enemy %d" % (i + 1), figure_shapes("EnemyStickman", p))
               for i, p in enumerate(spec.get("enemies", []))]
    boxes = solid_boxes(spec)
    for i in range(len(bodies)):
        for j in range(i + 1, len(bodies)):
            for pa, a0, a1, ra in bodies[i][1]:
                for pb, b0, b1, rb in bodies[j][1]:
                    d = _segment_distance(a0, a1, b0, b1) - ra - rb
                    if d < SPAWN_CLEARANCE:
                        raise LevelRuleError("spawns overlap: %s's %s and %s's %s are %.2f apart (at least %.2f)"
                                             % (bodies[i][0], pa, bodies[j][0], pb, max(d, 0.0), SPAWN_CLEARANCE))
    for who, shapes in bodies:
        for part, a0, a1, r in shapes:
            for box in boxes:
                if min(_box_distance(q, box) for q in _samples(a0, a1)) < r:
                    raise LevelRuleError("%s starts inside %s (its %s)" % (who, box[0], part))
    for label, centre, radius in rings(spec):
        for box in boxes + spike_boxes(spec):
            if _box_distance(centre, box) < radius / 2:
                raise LevelRuleError("%s at (%.2f, %.2f) lies inside %s" % (label, centre[0], centre[1], box[0]))


def sky_path(level_name):
    """The asset path of a level's sky material."""
    return "Data/Skies/" + level_name


def build_sky(spec):
    """The level's sky material: a vertical gradient from spec["sky"][0] (top) to [1] (bottom)."""
    return {"type": "SkyMaterial", "fields": {"_topColor": spec["sky"][0], "_bottomColor": spec["sky"][1]}}


def write_json(path, doc):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


def write_level(spec, folder=None, sky_folder=None):
    """Writes the level into `folder` (assets/Levels) and its sky into `sky_folder`
    (assets/Data/Skies, where the level's `_skybox` path points)."""
    folder = folder or os.path.join(ASSETS, "Levels")
    sky_folder = sky_folder or os.path.join(ASSETS, "Data", "Skies")
    doc = build_level(spec)
    path = os.path.join(folder, doc["name"] + ".json")
    write_json(os.path.join(sky_folder, doc["name"] + ".json"), build_sky(spec))
    write_json(path, doc)
    return path


def stale_files(specs, folder=None, sky_folder=None):
    """The level and sky files that are missing or differ from what build_level writes."""
    folder = folder or os.path.join(ASSETS, "Levels")
    sky_folder = sky_folder or os.path.join(ASSETS, "Data", "Skies")
    out = []
    for spec in specs:
        doc = build_level(spec)
        for path, want in ((os.path.join(folder, doc["name"] + ".json"), doc),
                           (os.path.join(sky_folder, doc["name"] + ".json"), build_sky(spec))):
            try:
                with open(path) as f:
                    same = json.load(f) == want
            except (OSError, ValueError):
                same = False
            if not same:
                out.append(os.path.relpath(path, ROOT))
    return out


def check_all(specs):
    """Every level's rules, and that the pre-placed ropes carry the rope template's tip colliders;
    exits naming each level and the rule it breaks."""
    problems = []
    for spec in specs:
        try:
            check_level(spec)
        except LevelRuleError as e:
            problems.append("Level_%s: %s" % (spec["name"], e))
    rope = template("Rope")
    for tip in ("Start", "End"):
        t = find(rope, lambda n: n.get("name") == tip)
        types = [c["type"] for c in (t or {}).get("components", [])]
        if "SphereCollider" not in types or "RopeTip" not in types:
            problems.append("Templates/Rope: its %s has no tip collider (SphereCollider and RopeTip), so a "
                            "barrel's blast cannot free the rope there" % tip)
    if problems:
        sys.exit("levelgen: nothing written, the levels break these rules:\n  " + "\n  ".join(problems))


def main(argv):
    sys.path.insert(0, os.path.dirname(__file__))
    sys.modules.setdefault("levelgen", sys.modules[__name__])  # levels.py uses this module's W
    import levels
    folder = os.path.join(ASSETS, "Levels")
    if argv[1:] == ["--candidates"]:
        # Every candidate as Levels/Level_Cand<k>.json, to be measured with tumblewick-solve
        # when choosing the play order; `--clean` removes them again.
        for k, spec in enumerate(levels.CANDIDATES):
            print(write_level(dict(spec, name="Cand%d" % (k + 1)), folder))
    elif argv[1:] == ["--clean"]:
        for d in (folder, os.path.join(ASSETS, "Data", "Skies")):
            for f in sorted(os.listdir(d)) if os.path.isdir(d) else []:
                if f.startswith("Level_Cand") and f.endswith(".json"):
                    os.remove(os.path.join(d, f))
    elif argv[1:] == ["--check"]:
        check_all(levels.LEVELS)
        stale = stale_files(levels.LEVELS, folder)
        if stale:
            sys.exit("levelgen: these files differ from what levels.py describes (run levelgen.py):\n  "
                     + "\n  ".join(stale))
        print("levelgen: %d levels keep every rule, and their files are as levels.py describes them"
              % len(levels.LEVELS))
    elif len(argv) == 1:
        check_all(levels.LEVELS)
        for spec in levels.LEVELS:
            print(write_level(spec, folder))
    else:
        sys.exit("usage: levelgen.py [--check | --candidates | --clean]")


if __name__ == "__main__":
    main(sys.argv)
