// RenderSettings: scene-wide drawing settings: the sky material the world pass starts with (a
// level sets its own). SkyMaterial is a data asset: a vertical two-colour gradient; its default
// colours are the engine's one default sky gradient, which SkyGradientRenderer starts from too.
#pragma once

#include <memory>

#include "engine/assets/DataAsset.h"
#include "engine/core/Math.h"

namespace Engine {

class SkyMaterial : public DataAsset {
public:
    static constexpr Color DefaultTopColor{0.36f, 0.70f, 0.98f, 1};
    static constexpr Color DefaultBottomColor{0.85f, 0.95f, 1.0f, 1};

    void Serialize(FieldVisitor& v) override {
        v.Field("_topColor", _topColor);
        v.Field("_bottomColor", _bottomColor);
    }
    Color TopColor() const { return _topColor; }
    Color BottomColor() const { return _bottomColor; }
    void SetColors(Color top, Color bottom) {
        _topColor = top;
        _bottomColor = bottom;
    }

private:
    Color _topColor = DefaultTopColor;
    Color _bottomColor = DefaultBottomColor;
};

class RenderSettings {
public:
    // The sky drawn behind the world; none (the default sky, also after World::Reset): the
    // camera's background colour.
    static std::shared_ptr<SkyMaterial> Skybox();
    static void SetSkybox(std::shared_ptr<SkyMaterial> sky);
};

}  // namespace Engine
