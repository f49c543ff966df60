// UIScaleUtility: scales a UI element (or its content) by how much wider the screen is than a
// reference resolution: factor = clamp((w/h) / (refW/refH), 0.5, _clampScale).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace Game::Scripts::Helpers {

class UIScaleUtility : public Engine::Component {
public:
    std::string TypeName() const override { return "UIScaleUtility"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;

    // The scale factor for a screen of this size.
    float Factor(Engine::Vec2 screen) const;

private:
    Engine::Transform* Target();

    Engine::Vec2 _referenceResolution{1125, 2436};
    float _clampScale = 1.7f;
    bool _scaleContent = false;
    Engine::ObjectRef<Engine::Transform> _content;
    Engine::Vec3 _initScale{1, 1, 1};
};

}  // namespace Game::Scripts::Helpers
