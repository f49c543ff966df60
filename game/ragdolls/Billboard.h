// Billboard: keeps its object facing the main camera, upright (no roll).
#pragma once

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Engine {
class Camera;
}

namespace Game::Scripts::Ragdolls {

class Billboard final : public Engine::Component {
public:
    std::string TypeName() const override { return "Billboard"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Start() override;
    void LateUpdate() override;

private:
    Engine::ObjectRef<Engine::Camera> _camera;
};

}  // namespace Game::Scripts::Ragdolls
