// ConfettiBehaviour: plays a confetti sequence on a win. Every enabled component listens to
// LaunchBegin; a launch (re)starts its sequence: batch after batch, each after its delay (scaled
// game time), every effect of a batch stopped, cleared and played; LaunchEnd at the end.
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/render/ParticleEffect.h"
#include "engine/time/Routine.h"
#include "engine/time/TaskRunner.h"

namespace Game::Scripts::Level {

struct ConfettiBatch {
    std::vector<Engine::ObjectRef<Engine::ParticleEffect>> Confettis;
    float Delay = 0;
    void Serialize(Engine::FieldVisitor& v) {
        v.Field("Confettis", Confettis);
        v.Field("Delay", Delay);
    }
};

class ConfettiBehaviour : public Engine::Component {
public:
    std::string TypeName() const override { return "ConfettiBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    ~ConfettiBehaviour() override;

    static inline Engine::Event<> LaunchBegin;
    static inline Engine::Event<> LaunchEnd;

    static void Launch() { LaunchBegin.Raise(); }
    // True while some enabled ConfettiBehaviour listens to LaunchBegin.
    static bool SceneHasConfetti() { return _listeners > 0; }

    std::vector<ConfettiBatch>& Batches() { return _batches; }
    bool IsPlaying() const { return _confettiRoutine.Running(); }

private:
    void OnLaunchBegin();
    void StopListening();
    Engine::Routine Sequence();

    std::vector<ConfettiBatch> _batches;
    float _delayAfterSequence = 0;
    Engine::TaskHandle _confettiRoutine;
    Engine::EventToken _token = 0;
    static inline int _listeners = 0;
};

}  // namespace Game::Scripts::Level
