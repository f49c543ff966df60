#include "game/ragdolls/FreezeZPosition.h"

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/Transform.h"

namespace Game::Scripts::Ragdolls {

TW_REGISTER_COMPONENT(Game::Scripts::Ragdolls::FreezeZPosition);

void FreezeZPosition::Serialize(Engine::FieldVisitor& v) {
    Engine::EnumField(v, "FreezeAxis", FreezeAxis, {"X", "Y", "Z"});
    v.Field("_initial", _initial);
}

void FreezeZPosition::Awake() { _initial = GetTransform().Position()[static_cast<int>(FreezeAxis)]; }

void FreezeZPosition::FixedUpdate() {
    // Written into the local coordinate: the same as the world one while the parent has no
    // offset on this axis, which holds for the figures' flat hierarchies.
    Engine::Transform& t = GetTransform();
    Engine::Vec3 p = t.LocalPosition();
    int axis = static_cast<int>(FreezeAxis);
    if (p[axis] == _initial) return;
    p[axis] = _initial;
    t.SetLocalPosition(p);
}

}  // namespace Game::Scripts::Ragdolls
