/*
 * Ties a timed routine to a static launch event for as long as the component is enabled. The token
 * and the listener count change together, so SceneHasConfetti stays in step with the
 * subscriptions.
 */
#include "game/flow/ConfettiBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/time/FrameLoop.h"

namespace Game::Scripts::Level {

void ConfettiBehaviour::Serialize(Engine::FieldVisitor& v) {
    v.Field("_batches", _batches);
    v.Field("_delayAfterSequence", _delayAfterSequence);
}

ConfettiBehaviour::~ConfettiBehaviour() { StopListening(); }

void ConfettiBehaviour::OnEnable() {
    // A non-zero token means already subscribed; a second enable would otherwise subscribe and
    // count twice.
    if (_token) return;
    _token = LaunchBegin.Subscribe([this] { OnLaunchBegin(); });
    ++_listeners;
}

void ConfettiBehaviour::OnDisable() {
    StopListening();
    _confettiRoutine.Stop();
}

void ConfettiBehaviour::StopListening() {
    if (!_token) return;
    LaunchBegin.Unsubscribe(_token);
    _token = 0;
    --_listeners;
}

void ConfettiBehaviour::OnLaunchBegin() {
    // Ends a run still in progress, so two sequences of this component never overlap.
    _confettiRoutine.Stop();
    _confettiRoutine = Engine::FrameLoop::Main().Tasks().Start(Sequence(), this);
}

Engine::Routine ConfettiBehaviour::Sequence() {
    for (std::size_t b = 0; b < _batches.size(); ++b) {
        const float delay = _batches[b].Delay;
        // A delay of 0.01 or less does not yield, so the batch plays in the same step as the one
        // before.
        if (delay > 0.01f) co_yield Engine::WaitForSeconds(delay);
        for (auto& ref : _batches[b].Confettis) {
            Engine::ParticleEffect* effect = ref.Get();
            if (!effect) continue;
            effect->Stop();
            effect->Clear();
            effect->Play();
        }
    }
    if (_delayAfterSequence > 0.01f) co_yield Engine::WaitForSeconds(_delayAfterSequence);
    LaunchEnd.Raise();
}

TW_REGISTER_COMPONENT(Game::Scripts::Level::ConfettiBehaviour);

}  // namespace Game::Scripts::Level
