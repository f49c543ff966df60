/*
 * Fades a cover image between its own colour and the same colour at zero alpha. BeginTransition
 * activates the object and fades in; EndTransition fades out and deactivates it. Both colours are
 * read once, when GetImage first finds the image, so nothing may recolour it before then.
 */
#include "game/screens/CrossfadeBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/tween/Tween.h"
#include "engine/ui/UiTweens.h"

namespace Game::Scripts::UI {

void CrossfadeBehaviour::Serialize(Engine::FieldVisitor& v) {
    v.Field("CrossfadeIn", CrossfadeIn);
    v.Field("CrossfadeOut", CrossfadeOut);
}

void CrossfadeBehaviour::Awake() {
    // BeginTransition sets the flag before activating the object, so an Awake run by that
    // activation does not switch the cover off again.
    if (!_triggered) GetSceneObject().SetActive(false);
    if (!_instance) {
        _instance.Reset(this);
    } else if (_instance.Get() != this) {
        Engine::World::Destroy(&GetSceneObject());
    }
}

CrossfadeBehaviour* CrossfadeBehaviour::Instance() {
    if (!_instance) _instance.Reset(Engine::World::FindObjectOfType<CrossfadeBehaviour>(true));
    return _instance.Get();
}

void CrossfadeBehaviour::OnDestroy() {
    // A destroyed duplicate must not clear the slot held by the real instance.
    if (_instance.Get() == this) _instance.Reset();
}

Engine::Image* CrossfadeBehaviour::GetImage() {
    if (!_image) {
        _image.Reset(GetComponent<Engine::Image>());
        if (_image) {
            _openColor = _image->GetColor();
            _closeColor = _openColor.WithAlpha(0);
        }
    }
    return _image.Get();
}

void CrossfadeBehaviour::BeginTransition(Callback transitionActiveCallback) {
    Engine::Log::Info("Begin TRANSITION");
    Engine::Image* image = GetImage();
    if (!image) return;
    if (Engine::Tweens::IsTweening(image)) Engine::Tweens::Kill(image, true);
    image->SetColor(_closeColor);
    _triggered = true;
    GetSceneObject().SetActive(true);
    Engine::Tweens::Color(*image, _openColor, CrossfadeIn)
        .SetEase(Engine::Ease::Linear)
        .SetUpdate(Engine::UpdateType::Realtime)
        .OnComplete([cb = std::move(transitionActiveCallback)] {
            if (cb) cb();
        });
}

void CrossfadeBehaviour::EndTransition(Callback transitionCompleteCallback) {
    Engine::Log::Info("End TRANSITION");
    Engine::Image* image = GetImage();
    if (!image) return;
    if (Engine::Tweens::IsTweening(image)) Engine::Tweens::Kill(image, true);
    Engine::ObjectRef<CrossfadeBehaviour> self(this);
    // Scales the time by the present alpha: with 0.35 s set, a cover at alpha 0.5 clears in 0.175
    // s.
    Engine::Tweens::Color(*image, _closeColor, CrossfadeOut * image->Alpha())
        .SetEase(Engine::Ease::Linear)
        .SetUpdate(Engine::UpdateType::Realtime)
        .OnComplete([self, cb = std::move(transitionCompleteCallback)] {
            // Deactivation comes before the callback, so a callback that begins a new transition
            // does not have its cover switched off afterwards.
            if (self) self->GetSceneObject().SetActive(false);
            if (cb) cb();
        });
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::CrossfadeBehaviour);
