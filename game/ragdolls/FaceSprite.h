// FaceSprite: a face object of a stick figure. While its object is active the figure's
// StickFigureRenderer (on an ancestor) draws this face's sprite on the head, scaled by this
// object's local scale (the punch a new face gets).
#pragma once

#include <string>

#include "engine/core/Component.h"

namespace Game::Scripts::Ragdolls {

class FaceSprite final : public Engine::Component {
public:
    std::string TypeName() const override { return "FaceSprite"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnEnable() override;

    const std::string& Sprite() const { return _sprite; }
    void SetSprite(std::string assetPath) { _sprite = std::move(assetPath); }

private:
    std::string _sprite;  // asset path of the SVG ("Sprites/Faces/Happy")
};

}  // namespace Game::Scripts::Ragdolls
