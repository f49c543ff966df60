// RagdollSceneHelper: exposes the parts of a figure to scene tools and tests.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Game::Scripts::Ragdolls {

class RagdollController;
class RagdollPartBehaviour;

class RagdollSceneHelper final : public Engine::Component {
public:
    std::string TypeName() const override { return "RagdollSceneHelper"; }
    void Serialize(Engine::FieldVisitor& v) override;

    std::vector<RagdollPartBehaviour*> Parts() const;
    Engine::ObjectRef<Game::Scripts::Ragdolls::RagdollController> Controller;
};

}  // namespace Game::Scripts::Ragdolls
