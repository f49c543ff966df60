// SkyGradientRenderer: a vertical two-colour sky over the whole screen, drawn before everything
// else (sorting order -1000), for scenes that are not levels (a level's sky is the sky material
// its LevelBehaviour sets, see RenderSettings). It starts from the default sky material's colours.
#pragma once

#include <algorithm>

#include "engine/render/RenderSettings.h"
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
    Color _topColor = SkyMaterial::DefaultTopColor;
    Color _bottomColor = SkyMaterial::DefaultBottomColor;
};

}  // namespace Engine
