/*
 * Hands the sprite path and this object's transform to the figure's renderer each time the
 * component is enabled; without a renderer above it, nothing happens.
 */
#include "game/ragdolls/FaceSprite.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/StickFigureRenderer.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::FaceSprite);

void FaceSprite::Serialize(Engine::FieldVisitor& v) { v.Field("_sprite", _sprite); }

void FaceSprite::OnEnable() {
    if (auto* figure = GetSceneObject().GetComponentInParent<Engine::StickFigureRenderer>())
        figure->SetFace(_sprite, &GetTransform());
}

}  // namespace Game::Scripts::Ragdolls
