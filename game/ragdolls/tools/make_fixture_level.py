#!/usr/bin/env python3
"""Writes assets/Levels/Fixture_Ragdolls.json: a small level scene for screenshots and tests,
made of copies of the real templates (two stick figures, an enemy, spikes, a barrel up in the
air) on a ground and a ledge. Run it after the templates change:
    python3 game/ragdolls/tools/make_fixture_level.py
"""
import copy
import json
import os

ROOT = os.path.join(os.path.dirname(__file__), "..", "..", "..", "assets")


def load(path):
    with open(os.path.join(ROOT, path + ".json")) as f:
        return json.load(f)["objects"][0]


def reid(obj, prefix):
    """A copy of a template object tree whose ids (and references to them) carry a prefix."""
    obj = copy.deepcopy(obj)

    def fix_refs(value):
        if isinstance(value, dict):
            if set(value.keys()) == {"ref"} and isinstance(value["ref"], str):
                value["ref"] = prefix + value["ref"]
                return
            for v in value.values():
                fix_refs(v)
        elif isinstance(value, list):
            for v in value:
                fix_refs(v)

    def walk(o):
        if "id" in o:
            o["id"] = prefix + o["id"]
        for c in o.get("components", []):
            fix_refs(c.get("fields", {}))
        for child in o.get("children", []):
            walk(child)

    walk(obj)
    return obj


def place(obj, name, position, euler=None):
    obj["name"] = name
    t = obj.setdefault("transform", {})
    t["localPosition"] = position
    if euler:
        t["localEulerAngles"] = euler
    return obj


def block(name, position, size, color, euler=None):
    o = {
        "name": name,
        "tag": "Obstacle",
        "transform": {"localPosition": position},
        "components": [
            {"type": "BlockRenderer", "fields": {"_size": size, "_cornerRadius": 0.2, "_color": color}},
            {"type": "BoxCollider", "fields": {"size": [size[0], size[1], 2]}},
        ],
    }
    if euler:
        o["transform"]["localEulerAngles"] = euler
    return o


stickman = load("Templates/Stickman")
enemy = load("Templates/EnemyStickman")
spikes = load("Templates/Spikes")
tnt = load("Templates/TNT")

level = {
    "id": "level",
    "name": "Fixture_Ragdolls",
    "components": [{"type": "LevelBehaviour"}],
    "children": [
        block("Ground", [0, -5.0, 0], [7.4, 1.4], "#5fc46a"),
        block("Ledge", [-1.85, -0.9, 0], [2.6, 0.5], "#c9975f", [0, 0, -6]),
        block("Wall", [3.05, -1.2, 0], [0.5, 3.4], "#9fb7c9"),
        {
            "name": "Stickmans",
            "components": [{"type": "StickmanListHandler"}],
            "children": [
                place(reid(stickman, "a"), "Stickman A", [-2.0, 0.55, 0], [0, 0, -8]),
                place(reid(stickman, "b"), "Stickman B", [-0.2, 2.7, 0], [0, 0, 28]),
            ],
        },
        {
            "name": "Enemies",
            "components": [{"type": "EnemyStickmanListHandler"}],
            "children": [place(reid(enemy, "e"), "Enemy", [0.15, -3.25, 0], [0, 0, 4])],
        },
        place(reid(spikes, "s"), "Spikes", [1.75, -4.3, 0]),
        place(reid(tnt, "t"), "TNT", [1.6, 1.6, 0], [0, 0, 14]),
    ],
}

scene = {
    "name": "Fixture_Ragdolls",
    "objects": [
        {
            "id": "cam",
            "name": "Main Camera",
            "tag": "MainCamera",
            "transform": {"localPosition": [0, 0, -10]},
            "components": [{"type": "Camera", "fields": {"_fieldOfView": 60, "_nearClipPlane": 0.3, "_farClipPlane": 100}}],
        },
        {
            "name": "Sky",
            "transform": {"localPosition": [0, 0, 20]},
            "components": [{"type": "SkyGradientRenderer", "fields": {"_topColor": "#3d8ff0", "_bottomColor": "#cdeeff"}}],
        },
        level,
    ],
}

os.makedirs(os.path.join(ROOT, "Levels"), exist_ok=True)
with open(os.path.join(ROOT, "Levels", "Fixture_Ragdolls.json"), "w") as f:
    json.dump(scene, f, indent=1)
    f.write("\n")
print("wrote Levels/Fixture_Ragdolls")
