// Easing curves: map the linear progress t in [0, 1] of a tween to the eased progress.
// Every curve gives 0 at t = 0 and 1 at t = 1; back and elastic overshoot in between.
#pragma once

#include <optional>
#include <string_view>

namespace Engine {

enum class Ease {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};

namespace Easing {
// Overshoot of the back curves.
inline constexpr float DefaultOvershoot = 1.70158f;

// Eased progress for `t` (not clamped). For the back curves `param` is the overshoot; for the
// elastic curves it is the amplitude (values below 1 count as 1) and `period` the period (0 picks
// 0.3, or 0.45 for in-out). Other curves ignore both.
float Evaluate(Ease ease, float t, std::optional<float> param = std::nullopt, float period = 0.0f);

std::string_view Name(Ease ease);
// The curve of a name such as "OutBack"; none when unknown.
std::optional<Ease> FromName(std::string_view name);
}  // namespace Easing

}  // namespace Engine
