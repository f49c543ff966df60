#!/usr/bin/env python3
"""Writes the rope assets: the rope, anchor and cut-line templates, the shared rope budget, the
rope counter of the in-game panel (added when missing) and the tutorial level (with its sky
material), made of copies of the real templates. Run it after changing any of them:
    python3 tools/assetgen/make_rope_assets.py
"""
import copy
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from assetgen.common import ROOT, block, load, place, reid, write  # noqa: E402

ANCHOR_LAYER = 8       # colliders of the anchor points
INPUT_WALL_LAYER = 9   # the invisible plane the finger is projected onto while dragging
ANCHOR_MASK = 1 << ANCHOR_LAYER
INPUT_WALL_MASK = 1 << INPUT_WALL_LAYER
# Ropes meet every solid collider except the anchors' and the input wall's.
ROPE_COLLISION_MASK = ~(ANCHOR_MASK | INPUT_WALL_MASK)


def find(obj, name):
    if obj.get("name") == name:
        return obj
    for c in obj.get("children", []):
        found = find(c, name)
        if found:
            return found
    return None


def component(obj, type_name):
    return next(c for c in obj["components"] if c["type"] == type_name)


# --- templates -------------------------------------------------------------------------------

TIP_COLLIDER = {"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 0.12}}

rope_template = {
    "id": "rope",
    "name": "Rope",
    "components": [
        {"type": "RopeBehaviour", "fields": {"_inputWall": INPUT_WALL_MASK, "_start": {"ref": "start"},
                                             "_end": {"ref": "end"}}},
    ],
    "children": [
        # Each end carries a small trigger, so a barrel's blast finds the rope ends in its range
        # (they let go); triggers take no part in the rope's or the bodies' motion.
        {"id": "start", "name": "Start", "components": [TIP_COLLIDER, {"type": "RopeTip"}]},
        {"id": "end", "name": "End", "components": [TIP_COLLIDER, {"type": "RopeTip"}]},
        {
            "id": "sim",
            "name": "Simulated Rope",
            "components": [
                {"type": "Rope", "fields": {
                    "_template": {"length": 0, "particleSpacing": 0.1, "thickness": 0.07, "particleMass": 0.03,
                                  "stiffness": 1.0, "friction": 0.6, "collisionMask": ROPE_COLLISION_MASK,
                                  "maxElements": 400},
                    "_startAttachment": {"ref": "start"},
                    "_endAttachment": {"ref": "end"}}},
                {"type": "RopeCursor"},
                {"type": "RopeRenderer", "fields": {"_width": 0.17, "_outlineWidth": 5, "_color": "#f6c453",
                                                    "_outlineColor": "#8a5a1c", "_smoothing": 4}},
            ],
        },
    ],
}

anchor_template = {
    "id": "anchor",
    "name": "Anchor",
    "layer": ANCHOR_LAYER,
    "components": [
        {"type": "SphereCollider", "fields": {"isTrigger": True, "radius": 0.42}},
        {"type": "RopePointBehaviour", "fields": {"_circle": {"ref": "ring"}}},
    ],
    "children": [
        {
            "id": "ring",
            "name": "Ring",
            "transform": {"localPosition": [0, 0, -0.02]},
            "components": [
                {"type": "RingRenderer", "fields": {"_radius": 0.26, "_thickness": 0.085, "_color": "#ffffff",
                                                    "_centerColor": [1, 1, 1, 0.35], "_pulsePeriod": 1.3,
                                                    "_pulseDuration": 0.8, "_pulseScale": 1.9}},
            ],
        }
    ],
}

cut_line_template = {
    "id": "cutLine",
    "name": "Cut Line",
    "components": [
        {"type": "LineRenderer", "fields": {"_useWorldSpace": True, "_width": 0.0045, "_startColor": "#ffffffee",
                                            "_endColor": "#ffffffee", "_dashLength": 26, "_gapLength": 16}},
    ],
}

write("Templates/Rope", {"name": "Rope", "objects": [rope_template]})
write("Templates/Anchor", {"name": "Anchor", "objects": [anchor_template]})
write("Templates/CutLine", {"name": "CutLine", "objects": [cut_line_template]})
write("Data/RopeAmount", {"type": "RopeAmountVariable", "fields": {"MaxValue": 3, "_currentValue": 3}})

# --- the rope counter of the in-game panel ---------------------------------------------------

def rect(anchor, pos, size, pivot=(0.5, 0.5)):
    return {"type": "RectTransform", "fields": {"anchorMin": list(anchor), "anchorMax": list(anchor),
                                                 "pivot": list(pivot), "anchoredPosition": list(pos),
                                                 "sizeDelta": list(size)}}


rope_counter = {
    "id": "ropeCounter",
    "name": "Rope Counter",
    "components": [
        rect((0, 1), (190, -95), (300, 110)),
        {"type": "RopeAmountElement", "fields": {"_text": {"ref": "ropeCounterText:Text"},
                                                 "_ropeAmountVariable": {"asset": "Data/RopeAmount"},
                                                 "_icon": {"ref": "ropeCounterIcon:Image"}}},
    ],
    "children": [
        {
            "name": "Body",
            "components": [rect((0.5, 0.5), (0, 0), (300, 110)),
                           {"type": "Image", "fields": {"color": "#1d2b4cb3", "raycastTarget": False,
                                                        "cornerRadius": 55}}],
            "children": [
                {
                    "id": "ropeCounterIcon",
                    "name": "Rope Icon",
                    "components": [rect((0.5, 0.5), (-92, 0), (30, 72)),
                                   {"type": "Image", "fields": {"color": "#f6c453", "raycastTarget": False,
                                                                "cornerRadius": 15}}],
                },
                {
                    "id": "ropeCounterText",
                    "name": "Amount",
                    "components": [rect((0.5, 0.5), (35, 0), (190, 100)),
                                   {"type": "Text", "fields": {"text": "3/3", "fontSize": 64, "bold": True,
                                                               "alignment": "MiddleCenter", "color": "#ffffff",
                                                               "raycastTarget": False}}],
                },
            ],
        }
    ],
}

panel_path = os.path.join(ROOT, "UI", "InGamePanel.json")
with open(panel_path) as f:
    panel = json.load(f)
panel_root = panel["objects"][0]
children = panel_root.setdefault("children", [])
existing = [i for i, c in enumerate(children) if c.get("id") == "ropeCounter"]
if existing:
    children[existing[0]] = rope_counter
else:
    children.append(rope_counter)
if True:
    with open(panel_path, "w") as f:
        json.dump(panel, f, indent=1)
        f.write("\n")

# --- the tutorial level ----------------------------------------------------------------------

stickman = load("Templates/Stickman")
spikes = load("Templates/Spikes")
slow_trigger = load("Templates/SlowTrigger")


def anchor(prefix, name, position):
    return place(reid(anchor_template, prefix), name, position)


def peg(name, position):
    return {"name": name, "transform": {"localPosition": position},
            "components": [{"type": "RingRenderer", "fields": {"_radius": 0.14, "_thickness": 0.07,
                                                               "_color": "#dfe7f2", "_pulsePeriod": 0}}]}


# The rope to cut: a ramp from the upper left down to the right, under the falling figure.
PEG_A = [-2.6, 1.1, 0]
PEG_B = [1.2, -1.3, 0]
ramp = reid(rope_template, "ramp")
place(ramp, "Ramp Rope", PEG_A)
find(ramp, "End")["transform"] = {"localPosition": [PEG_B[0] - PEG_A[0], PEG_B[1] - PEG_A[1], 0]}
sim = find(ramp, "Simulated Rope")
sim["transform"] = {"localPosition": [(PEG_B[0] - PEG_A[0]) / 2, (PEG_B[1] - PEG_A[1]) / 2, 0]}
span = ((PEG_B[0] - PEG_A[0]) ** 2 + (PEG_B[1] - PEG_A[1]) ** 2) ** 0.5
component(sim, "Rope")["fields"]["_template"]["length"] = round(span * 1.02, 3)

ANCHOR_1 = [-2.5, -2.0, 0]
ANCHOR_2 = [2.5, -2.0, 0]

level = {
    "id": "level",
    "name": "Level_Tutorial",
    "components": [{"type": "LevelBehaviour", "fields": {"_skybox": {"asset": "Data/Skies/Level_Tutorial"}}},
                   {"type": "LevelController"}],
    "children": [
        block("Ground", [0, -5.2, 0], [7.4, 1.2], "#5fc46a", 0.22),
        place(reid(spikes, "s1"), "Spikes Left", [-2.1, -4.6, 0]),
        place(reid(spikes, "s2"), "Spikes Middle", [0, -4.6, 0]),
        place(reid(spikes, "s3"), "Spikes Right", [2.1, -4.6, 0]),
        place(copy.deepcopy(slow_trigger), "Slow Motion Zone", [0, 2.3, 0]),
        {"name": "Stickmans", "components": [{"type": "StickmanListHandler"}],
         "children": [place(reid(stickman, "p"), "Stickman", [-0.3, 3.9, 0])]},
        {"name": "Enemies", "components": [{"type": "EnemyStickmanListHandler"}]},
        peg("Peg Top", PEG_A),
        peg("Peg Bottom", PEG_B),
        {"name": "Anchors", "components": [{"type": "RopePointHelper"}],
         "children": [anchor("a1", "Anchor Left", ANCHOR_1), anchor("a2", "Anchor Right", ANCHOR_2)]},
        {"name": "Input Wall", "layer": INPUT_WALL_LAYER,
         "components": [{"type": "BoxCollider", "fields": {"isTrigger": True, "size": [40, 40, 0.02]}}]},
        {"name": "Rope Input", "components": [{"type": "RopePointerSelector",
                                                "fields": {"_ropePointLayer": ANCHOR_MASK}}]},
        {
            "id": "ropes",
            "name": "Ropes",
            "components": [
                {"type": "RopeSolver"},
                {"type": "RopeGenerator", "fields": {"_ropeAmountVariable": {"asset": "Data/RopeAmount"},
                                                     "_solver": {"ref": "ropes:RopeSolver"},
                                                     "_ropeTemplate": {"template": "Templates/Rope"},
                                                     "_ropeAmount": 1}},
                {"type": "RopeLineCutController", "fields": {"lineRenderer": {"ref": "cutLine:LineRenderer"}}},
            ],
            "children": [copy.deepcopy(cut_line_template), ramp],
        },
        {
            "name": "Tutorial",
            "components": [
                {"type": "TutorialStartBehaviour", "fields": {
                    "TutorialType": "Cut", "Rope": {"ref": "rampsim:Rope"},
                    "ConnectPoint1": {"ref": "a1anchor"}, "ConnectPoint2": {"ref": "a2anchor"}}},
                {"type": "TutorialStartBehaviour", "fields": {
                    "TutorialType": "Connect", "Rope": {"ref": "rampsim:Rope"},
                    "ConnectPoint1": {"ref": "a1anchor"}, "ConnectPoint2": {"ref": "a2anchor"}}},
            ],
        },
        {
            "id": "tutorialCanvas",
            "name": "Tutorial Canvas",
            "components": [
                {"type": "RectTransform"},
                {"type": "Canvas", "fields": {"sortingOrder": 40, "scaleMode": "ScaleWithScreenSize",
                                              "referenceResolution": [1080, 1920]}},
                {"type": "InGameTutorialController", "fields": {"_hand": {"ref": "hand:RectTransform"},
                                                                "_caption": {"ref": "tutorialCaption:Text"}}},
            ],
            "children": [
                {"id": "tutorialCaption", "name": "Caption", "active": False,
                 "components": [rect((0.5, 0.5), (0, 0), (1000, 140)),
                                {"type": "Text", "fields": {"text": "", "fontSize": 76, "bold": True,
                                                            "alignment": "MiddleCenter", "color": "#ffffff",
                                                            "outline": 6, "outlineColor": "#1d2b4c",
                                                            "raycastTarget": False}}]},
                {"id": "hand", "name": "Hand", "active": False,
                 "components": [rect((0.5, 0.5), (0, 0), (150, 188), pivot=(0.4, 0.97)),
                                {"type": "Image", "fields": {"sprite": "Sprites/UI/Hand", "raycastTarget": False}}]},
            ],
        },
    ],
}

# The tutorial's sky, set on the engine's sky when the level starts.
write("Data/Skies/Level_Tutorial", {"type": "SkyMaterial", "fields": {"_topColor": "#5db2f7", "_bottomColor": "#e2f5ff"}})
write("Levels/Level_Tutorial", {"name": "Level_Tutorial", "objects": [level]})
