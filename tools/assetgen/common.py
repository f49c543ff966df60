"""What the asset-writing scripts share: the assets folder, reading a template's root object,
writing a JSON asset the way the game's files are laid out, copying a template tree under fresh
ids, placing an object and building a solid block.

A script imports it after putting the repository's tools/ folder on sys.path:
    sys.path.insert(0, os.path.join(<repository root>, "tools"))
    from assetgen.common import ROOT, load, write, reid, place, block
"""
import copy
import json
import os

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets")


def write(path, data):
    """Writes assets/<path>.json (folders made as needed), one space per level, a final newline."""
    full = os.path.join(ROOT, path + ".json")
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(data, f, indent=1)
        f.write("\n")


def load(path):
    """The root object of the template assets/<path>.json."""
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
    """Names the object and sets its local position (and rotation, when given); returns it."""
    obj["name"] = name
    t = obj.setdefault("transform", {})
    t["localPosition"] = position
    if euler:
        t["localEulerAngles"] = euler
    return obj


def block(name, position, size, color, corner_radius, euler=None):
    """A solid, drawn box tagged as an obstacle: `size` is its width and height in the world."""
    o = {
        "name": name,
        "tag": "Obstacle",
        "transform": {"localPosition": position},
        "components": [
            {"type": "BlockRenderer", "fields": {"_size": size, "_cornerRadius": corner_radius, "_color": color}},
            {"type": "BoxCollider", "fields": {"size": [size[0], size[1], 2]}},
        ],
    }
    if euler:
        o["transform"]["localEulerAngles"] = euler
    return o
