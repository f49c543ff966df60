// LevelBehaviour: the root component of a level asset. It prepares the level (announces it and
// sets the level's sky) and reports the level's end, with confetti first on a win.
#pragma once

#include <functional>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/render/RenderSettings.h"

namespace Game::Scripts::Level {

class LevelBehaviour : public Engine::Component {
public:
    std::string TypeName() const override { return "LevelBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;

    static inline Engine::Event<> Started;
    static inline Engine::Event<bool> Completed;

    // Raises Started, sets the sky and calls `onInitialized` (when set) before returning.
    void Initialize(std::function<void()> onInitialized);
    // Launches confetti on success, then raises Completed(isSuccess) `delayTime` seconds of real
    // time later (on a later frame, through the scheduler).
    void Complete(bool isSuccess, float delayTime);
    void Dispose() {}

    const std::shared_ptr<Engine::SkyMaterial>& Skybox() const { return _skybox.Shared(); }

private:
    Engine::AssetRef<Engine::SkyMaterial> _skybox;
};

}  // namespace Game::Scripts::Level
