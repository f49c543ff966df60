/*
 * Flips each anchor below this object on its own, so a group in mixed states stays mixed.
 */
#include "game/ropes/RopePointHelper.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "game/ropes/RopePointBehaviour.h"

namespace CpiTemplate::Game::Scripts {

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopePointHelper);

void RopePointHelper::ToggleRopePoints() {
    // Without true, a second call could not find the anchors the first one switched off.
    for (auto* point : GetSceneObject().GetComponentsInChildren<RopePointBehaviour>(true)) {
        Engine::SceneObject& o = point->GetSceneObject();
        o.SetActive(!o.ActiveSelf());
    }
}

}  // namespace CpiTemplate::Game::Scripts
