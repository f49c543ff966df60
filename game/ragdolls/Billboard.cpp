#include "game/ragdolls/Billboard.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::Billboard);

void Billboard::Serialize(Engine::FieldVisitor& v) { v.Field("_camera", _camera); }

void Billboard::Start() { _camera.Reset(Engine::Camera::Main()); }

void Billboard::LateUpdate() {
    Engine::Camera* camera = _camera.Get();
    if (!camera) return;
    // Looking along the camera's forward with the camera's up is the camera's own rotation;
    // only its pitch and yaw are kept, so the object never rolls.
    Engine::Vec3 e = camera->GetTransform().Rotation().EulerAngles();
    GetTransform().SetEulerAngles({e.x, e.y, 0});
}

}  // namespace Game::Scripts::Ragdolls
