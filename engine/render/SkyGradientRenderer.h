// SkyGradientRenderer: a vertical two-colour sky over the whole screen, drawn before everything
// else (sorting order -1000).
#pragma once

#include <algorithm>

#include "engine/render/WorldRenderer.h"

namespace Engine {

class SkyGradientRenderer final : public WorldRenderer {
public:
    SkyGradientRenderer() { SetSortingOrder(-1000); }
    std::string TypeName() const override { return "SkyGradientRenderer"; }
    void Serialize(FieldVisitor& v) override;
    void Draw(Painter& painter, const Camera& camera) override;
    bool IsStatic() const override { return true; }
    bool CoversScreen() const override { return _topColor.a >= 1 && _bottomColor.a >= 1; }
    Color TopColor() const { return _topColor; }
    Color BottomColor() const { return _bottomColor; }
    void SetColors(Color top, Color bottom) {
        _topColor = top;
        _bottomColor = bottom;
    }

private:
    Color _topColor{0.33f, 0.67f, 0.98f, 1};
    Color _bottomColor{0.87f, 0.95f, 1.0f, 1};
};

}  // namespace Engine
