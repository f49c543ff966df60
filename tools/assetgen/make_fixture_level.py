#!/usr/bin/env python3
"""Writes assets/Levels/Fixture_Ragdolls.json: a small level scene for screenshots and tests,
made of copies of the real templates (two stick figures, an enemy, spikes, a barrel up in the
air) on a ground and a ledge. Run it after the templates change:
    python3 tools/assetgen/make_fixture_level.py
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from assetgen.common import block, load, place, reid, write  # noqa: E402


stickman = load("Templates/Stickman")
enemy = load("Templates/EnemyStickman")
spikes = load("Templates/Spikes")
tnt = load("Templates/TNT")

level = {
    "id": "level",
    "name": "Fixture_Ragdolls",
    "components": [{"type": "LevelBehaviour"}],
    "children": [
        block("Ground", [0, -5.0, 0], [7.4, 1.4], "#5fc46a", 0.2),
        block("Ledge", [-1.85, -0.9, 0], [2.6, 0.5], "#c9975f", 0.2, [0, 0, -6]),
        block("Wall", [3.05, -1.2, 0], [0.5, 3.4], "#9fb7c9", 0.2),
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

write("Levels/Fixture_Ragdolls", scene)
print("wrote Levels/Fixture_Ragdolls")
