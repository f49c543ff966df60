// CrossfadeBehaviour: the full-screen cover the game flow fades in while it loads a level and
// fades out afterwards. One instance; its object is active only between the start of
// BeginTransition and the end of EndTransition. Both fades run on real time.
#pragma once

#include <functional>

#include "engine/core/Component.h"
#include "engine/core/Math.h"
#include "engine/ui/Image.h"

namespace Game::Scripts::UI {

class CrossfadeBehaviour : public Engine::Component {
public:
    using Callback = std::function<void()>;

    std::string TypeName() const override { return "CrossfadeBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

    // The instance; found in the scene (also while inactive) when none has woken yet.
    static CrossfadeBehaviour* Instance();

    // Seconds of the fade to covered and of a full fade back to clear.
    float CrossfadeIn = 0.35f;
    float CrossfadeOut = 0.35f;

    void BeginTransition(Callback transitionActiveCallback = nullptr);
    void EndTransition(Callback transitionCompleteCallback = nullptr);

    bool Triggered() const { return _triggered; }
    Engine::Image* GetImage();
    Engine::Color OpenColor() { GetImage(); return _openColor; }

private:
    static inline Engine::ObjectRef<CrossfadeBehaviour> _instance;
    Engine::ObjectRef<Engine::Image> _image;
    Engine::Color _openColor;
    Engine::Color _closeColor;
    bool _triggered = false;
};

}  // namespace Game::Scripts::UI
