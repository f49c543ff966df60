// ColorExtensions: a colour with another alpha, and a colour run of a label through a gradient.
#pragma once

#include <vector>

#include "engine/core/Math.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Graphic.h"

namespace Game::Scripts::Helpers {

// Colour keys in time order, times from 0 to 1.
struct Gradient {
    struct ColorKey {
        Engine::Color color;
        float time = 0;
    };
    std::vector<ColorKey> colorKeys;
};

struct ColorExtensions {
    static Engine::Color Alpha(Engine::Color color, float alpha) { return color.WithAlpha(alpha); }
    // A sequence, tied to the label, of linear colour tweens through the gradient's keys over
    // `duration` seconds (a first key at time 0 is set at once).
    static Engine::Sequence DOGradientColor(Engine::Graphic& label, const Gradient& gradient, float duration);
};

}  // namespace Game::Scripts::Helpers
