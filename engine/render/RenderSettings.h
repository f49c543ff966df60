// RenderSettings: scene-wide drawing settings, today the sky material the world pass starts
// with (a level sets its own). SkyMaterial is a data asset: a vertical two-colour gradient.
#pragma once

#include <memory>

#include "engine/assets/DataAsset.h"
#include "engine/core/Math.h"

namespace Engine {

class SkyMaterial : public DataAsset {
public:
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
    Color _topColor{0.36f, 0.70f, 0.98f, 1};
    Color _bottomColor{0.85f, 0.95f, 1.0f, 1};
};

class RenderSettings {
public:
    // The sky drawn behind the world; none: the camera's background colour.
    static std::shared_ptr<SkyMaterial> Skybox();
    static void SetSkybox(std::shared_ptr<SkyMaterial> sky);
};

}  // namespace Engine
