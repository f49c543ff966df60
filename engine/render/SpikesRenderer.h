// SpikesRenderer: grey metal teeth standing on a base along the object's local x axis, pointing
// along local +y; `_count` teeth over `_width` world units.
#pragma once

#include <algorithm>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class SpikesRenderer final : public WorldRenderer {
public:
    std::string TypeName() const override { return "SpikesRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    bool IsStatic() const override { return true; }

    float Width() const { return _width; }
    void SetWidth(float w) { _width = w; }
    int Count() const { return _count; }
    void SetCount(int n) { _count = std::max(1, n); }

private:
    float _width = 2;      // along local x
    float _height = 0.45f; // teeth point along local +y
    int _count = 5;
    float _baseHeight = 0.12f;
    Color _color{0.66f, 0.69f, 0.74f, 1};
};

}  // namespace Engine
