#!/usr/bin/env python3
"""levelgen's layout rules on small levels: each case breaks one rule and expects the error that
names it; the shipped levels keep every rule and their files are what levels.py describes."""
import json
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import levelgen  # noqa: E402

sys.modules.setdefault("levelgen", levelgen)
from levelgen import W, LevelRuleError, check_level  # noqa: E402


def small_level(**changes):
    """One figure over a rope between two anchors, spikes below: keeps every rule."""
    spec = dict(name="RuleCase", sky=("#000000", "#ffffff"), figures=[(0.0, 4.8)],
                spikes=[(0.0, -4.6)], anchors=[(-2.5, -1.1), (2.5, -1.1), (0.4, -3.2)], budget=1, win=["AB"])
    spec.update(changes)
    return spec


class Rules(unittest.TestCase):
    def test_a_plain_level_keeps_every_rule(self):
        check_level(small_level())

    def test_each_broken_rule_is_named(self):
        cases = [
            # (what breaks, changes to the small level, words the error must hold)
            ("two friends on one spot", dict(figures=[(0.0, 4.8), (0.3, 4.8)]),
             "spawns overlap: figure 1's"),
            ("an enemy's hand in a friend's head", dict(enemies=[(0.9, 6.2)]),
             "spawns overlap: figure 1's"),
            ("two enemies side by side, hands touching", dict(enemies=[(-0.9, 9.4), (0.9, 9.4)]),
             "spawns overlap: enemy 1's"),
            ("a figure inside a wall",
             dict(solids=[("Wall", 0.8, -4.6, 4.4, 0.5)], anchors=[(-2.5, -1.1), (-0.5, -1.1), (0.4, -3.2)]),
             "figure 1 starts inside Wall"),
            ("an enemy standing in the ground", dict(enemies=[W(2.0, -4.0)]),
             "enemy 1 starts inside Ground"),
            ("an anchor inside a platform",
             dict(solids=[("Ledge", 0.4, -4.6, -2.4, 1.6)]),
             "anchor C at (0.35, -3.40) lies inside Ledge"),
            ("a pre-placed rope's peg inside a wall",
             dict(solids=[("Wall", 2.6, -4.6, -0.6, 0.6)], ropes=[((2.95, -1.4), (1.0, -1.4))],
                  anchors=[(-2.5, -1.1), (0.2, -1.1), (0.4, -3.2)]),
             "rope 1's start peg"),
            ("an anchor among the teeth of spikes on a wall's face",
             dict(solids=[("Wall", 1.1, -4.6, -1.0, 0.4)], spikes=[(0.0, -4.6), (0.9, -3.4, 2.0, 90)]),
             "anchor C at (0.35, -3.40) lies inside Spikes 2"),
            ("rings on top of each other", dict(anchors=[(-2.5, -1.1), (2.5, -1.1), (2.3, -1.3)]),
             "rings overlap: anchor B and anchor C"),
        ]
        for what, changes, words in cases:
            with self.subTest(what):
                with self.assertRaises(LevelRuleError) as caught:
                    check_level(small_level(**changes))
                self.assertIn(words, str(caught.exception))

    def test_figures_apart_and_clear_of_walls_keep_the_rules(self):
        for what, changes in [
            ("friends side by side, arms apart", dict(figures=[(-1.6, 4.8), (1.6, 4.8)],
                                                      anchors=[(-3.0, -1.1), (3.0, -1.1), (0.4, -3.2)])),
            ("an enemy a row above, clear of the friend", dict(enemies=[(1.2, 7.8)])),
            ("an enemy standing on the ground", dict(enemies=[W(2.0, -3.5)])),
            ("an anchor beside a platform", dict(solids=[("Ledge", 2.0, -4.6, -2.4, 1.6)])),
            ("an anchor beside spikes on a wall's face",
             dict(solids=[("Wall", 1.6, -4.6, -1.0, 0.4)], spikes=[(0.0, -4.6), (1.4, -3.4, 2.0, 90), (1.8, -3.4, 2.0, -90)])),
        ]:
            with self.subTest(what):
                check_level(small_level(**changes))

    def test_a_figures_pose_turns_its_body(self):
        # Upright, the figure's head reaches into the ledge above it; turned a quarter, it lies on
        # its side and the ledge is clear of its arms.
        ledge = [("Ceiling", 0.0, 3.95, 4.4, 1.0)]
        with self.assertRaises(LevelRuleError) as caught:
            check_level(small_level(solids=ledge))
        self.assertIn("figure 1 starts inside Ceiling (its Head)", str(caught.exception))
        check_level(small_level(solids=ledge, figures=[(0.0, 4.8, 90)]))
        shapes = {name: (a, b) for name, a, b, _ in levelgen.figure_shapes("Stickman", (0.0, 4.8, 90))}
        head = shapes["Head"][0]
        self.assertAlmostEqual(head[0], -0.82, places=3)   # the head turned to the left
        self.assertAlmostEqual(head[1], levelgen.fit_y(4.8), places=3)

    def test_a_pose_and_turned_spikes_reach_the_level_file(self):
        doc = levelgen.build_level(small_level(figures=[(0.0, 4.8, 45)], spikes=[(0.0, -4.6, 2.0, 180)]))
        root = doc["objects"][0]
        figure = levelgen.find(root, lambda n: n.get("name") == "Stickman 1")
        spikes = levelgen.find(root, lambda n: n.get("name") == "Spikes 1")
        self.assertEqual(figure["transform"]["localEulerAngles"], [0, 0, 45.0])
        self.assertNotIn("localRotation", figure["transform"])
        self.assertEqual(spikes["transform"]["localEulerAngles"], [0, 0, 180])

    def test_pegs_are_drawn_where_the_pre_placed_rope_is_tied(self):
        # Given on the grid or in world units, a rope's pegs stand on its two ends.
        for what, rope in [("grid", ((-2.0, -1.0), (1.0, -0.6))), ("world", (W(-2.0, -1.0), W(1.0, -0.6)))]:
            with self.subTest(what):
                root = levelgen.build_level(small_level(ropes=[rope]))["objects"][0]
                placed = levelgen.find(root, lambda n: n.get("name") == "Rope 1")
                start = placed["transform"]["localPosition"]
                end_tip = levelgen.find(placed, lambda n: n.get("name") == "End")["transform"]["localPosition"]
                end = [start[0] + end_tip[0], start[1] + end_tip[1]]
                for peg_name, want in (("Peg 1 Start", start), ("Peg 1 End", end)):
                    got = levelgen.find(root, lambda n: n.get("name") == peg_name)["transform"]["localPosition"]
                    self.assertAlmostEqual(got[0], want[0], places=3, msg=peg_name)
                    self.assertAlmostEqual(got[1], want[1], places=3, msg=peg_name)


class Files(unittest.TestCase):
    def test_a_hand_edited_or_missing_level_file_is_found(self):
        spec = small_level()
        folder = tempfile.mkdtemp()
        try:
            levels, skies = os.path.join(folder, "Levels"), os.path.join(folder, "Skies")
            levelgen.write_level(spec, levels, skies)
            self.assertEqual(levelgen.stale_files([spec], levels, skies), [])
            path = os.path.join(levels, "Level_RuleCase.json")
            with open(path) as f:
                doc = json.load(f)
            doc["objects"][0]["name"] = "Edited"
            with open(path, "w") as f:
                json.dump(doc, f)
            os.remove(os.path.join(skies, "Level_RuleCase.json"))
            stale = levelgen.stale_files([spec], levels, skies)
            self.assertEqual(len(stale), 2)
            self.assertTrue(stale[0].endswith("Level_RuleCase.json"))
        finally:
            shutil.rmtree(folder)

    def test_the_shipped_levels_keep_every_rule_and_match_their_files(self):
        import levels
        problems = []
        for spec in levels.LEVELS:
            try:
                check_level(spec)
            except LevelRuleError as e:
                problems.append("Level_%s: %s" % (spec["name"], e))
        self.assertEqual(problems, [])
        self.assertEqual(levelgen.stale_files(levels.LEVELS), [])


if __name__ == "__main__":
    unittest.main()
