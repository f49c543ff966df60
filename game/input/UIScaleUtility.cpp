/*
 * Multiplies the target's local scale by an aspect ratio factor on enabling and puts the saved
 * scale back on disabling. The two calls must pair up on the same target, or the factor would
 * compound.
 */
#include "game/input/UIScaleUtility.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Screen.h"

namespace Game::Scripts::Helpers {

void UIScaleUtility::Serialize(Engine::FieldVisitor& v) {
    v.Field("_referenceResolution", _referenceResolution);
    v.Field("_clampScale", _clampScale);
    v.Field("_scaleContent", _scaleContent);
    v.Field("_content", _content);
    v.Field("_initScale", _initScale);
}

Engine::Transform* UIScaleUtility::Target() {
    if (!_scaleContent) return &GetTransform();
    // Without an assigned content the first child is adopted and remembered; with no child the
    // result is null and scaling is skipped.
    if (!_content && GetTransform().ChildCount() > 0) _content.Reset(GetTransform().GetChild(0));
    return _content.Get();
}

float UIScaleUtility::Factor(Engine::Vec2 screen) const {
    float reference = _referenceResolution.x / _referenceResolution.y;
    float aspect = screen.x / screen.y;
    // With the default reference, 1125 / 2436 is about 0.462. A 1536 x 2048 screen has 0.75,
    // giving about 1.62; a 1920 x 1080 one would give about 3.85 and is held at 1.7.
    return Engine::Mathf::Clamp(aspect / reference, 0.5f, _clampScale);
}

void UIScaleUtility::OnEnable() {
    Engine::Transform* target = Target();
    if (!target) return;
    _initScale = target->LocalScale();
    float f = Factor(Engine::Screen::Size());
    target->SetLocalScale(_initScale * f);
}

void UIScaleUtility::OnDisable() {
    if (Engine::Transform* target = Target()) target->SetLocalScale(_initScale);
}

TW_REGISTER_COMPONENT(Game::Scripts::Helpers::UIScaleUtility);

}  // namespace Game::Scripts::Helpers
