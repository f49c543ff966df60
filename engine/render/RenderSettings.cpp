/*
 * Holds the one shared sky pointer behind Skybox and SetSkybox, and empties it whenever the world
 * resets.
 */
#include "engine/render/RenderSettings.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/World.h"

namespace Engine {

TW_REGISTER_DATA_ASSET(Engine::SkyMaterial);

namespace {
std::shared_ptr<SkyMaterial>& Sky() {
    static std::shared_ptr<SkyMaterial> sky;
    // A static too, so the listener is added once, on the first call.
    static Subscription reset = World::Resetting().Listen([] { Sky().reset(); });
    return sky;
}
}  // namespace

std::shared_ptr<SkyMaterial> RenderSettings::Skybox() { return Sky(); }
void RenderSettings::SetSkybox(std::shared_ptr<SkyMaterial> sky) { Sky() = std::move(sky); }

}  // namespace Engine
