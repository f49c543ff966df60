/*
 * Turns a gradient into colour tweens appended one after another, and returns them as a single
 * sequence bound to the graphic.
 */
#include "game/screens/ColorExtensions.h"

#include "engine/ui/UiTweens.h"

namespace Game::Scripts::Helpers {

Engine::Sequence ColorExtensions::DOGradientColor(Engine::Graphic& label, const Gradient& gradient, float duration) {
    Engine::Sequence sequence = Engine::Tweens::NewSequence();
    float used = 0;
    float previousTime = 0;
    const auto& keys = gradient.colorKeys;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto& key = keys[i];
        if (i == 0 && key.time <= 0) {
            label.SetColor(key.color);
            previousTime = key.time;
            continue;
        }
        // The last key takes the time that is left, so the run fills the duration: keys at 0, 0.5
        // and 0.8 over 2 s give two tweens of 1 s.
        float length = i + 1 == keys.size() ? duration - used : duration * (key.time - previousTime);
        length = std::max(0.0f, length);
        sequence.Append(Engine::Tweens::Color(label, key.color, length).SetEase(Engine::Ease::Linear));
        used += length;
        previousTime = key.time;
    }
    sequence.SetTarget(Engine::TweenTarget(&label));
    return sequence;
}

}  // namespace Game::Scripts::Helpers
