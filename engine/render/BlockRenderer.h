// BlockRenderer: a soft rounded ground or wall block of `_size` world units in the object's local
// XY plane, with a darker base and a light lip.
#pragma once

#include <algorithm>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class BlockRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "BlockRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    bool IsStatic() const override { return true; }
    Vec2 Size() const { return _size; }
    void SetSize(Vec2 s) { _size = s; }
    Color GetColor() const { return _color; }
    void SetColor(Color c) { _color = c; }

private:
    Vec2 _size{3, 0.6f};
    float _cornerRadius = 0.18f;
    Color _color{0.42f, 0.78f, 0.45f, 1};
};

}  // namespace Engine
