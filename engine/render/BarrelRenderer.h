// BarrelRenderer: a red barrel with two dark hoops and a bold exclamation mark on a yellow disc,
// `_size` world units in the object's local XY plane (upright or rolled).
#pragma once

#include <algorithm>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class BarrelRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "BarrelRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }

private:
    Vec2 _size{0.9f, 1.15f};
    Color _color{0.90f, 0.18f, 0.16f, 1};
    Color _markColor{1, 0.93f, 0.35f, 1};
};

}  // namespace Engine
