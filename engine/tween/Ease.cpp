/*
 * Maps progress t, normally 0 to 1, to eased progress with one formula per curve, and converts
 * curves to and from their names. Evaluate is stateless and does not clamp t in general; back and
 * elastic curves leave the 0 to 1 range on purpose. The optional param means overshoot for the
 * back curves and amplitude for the elastic ones, while period matters to the elastic ones alone.
 */
#include "engine/tween/Ease.h"

#include <array>
#include <cmath>

namespace Engine::Easing {

namespace {
constexpr float kPi = 3.14159265358979323846f;

// Four parabolas of equal curvature, each shifted to its own low point and raised so that
// neighbours meet. At t = 1/2.75 the first gives 1, and the second gives 0.25 + 0.75 = 1.
float OutBounce(float t) {
    constexpr float n = 7.5625f, d = 2.75f;
    if (t < 1.0f / d) return n * t * t;
    if (t < 2.0f / d) { t -= 1.5f / d; return n * t * t + 0.75f; }
    if (t < 2.5f / d) { t -= 2.25f / d; return n * t * t + 0.9375f; }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

struct ElasticShape {
    float amplitude, period, shift;
};
ElasticShape Elastic(std::optional<float> param, float period, float defaultPeriod) {
    float p = period > 0.0f ? period : defaultPeriod;
    float a = param.value_or(1.0f);
    float s;
    // Amplitudes below 1 are raised to 1, since asin(1/a) has no real value for them. For a = 1
    // the general formula also gives a quarter period: 0.075 for a period of 0.3.
    if (a < 1.0f) {
        a = 1.0f;
        s = p / 4.0f;
    } else {
        // Picks the shift for which amplitude times the sine of its phase is exactly 1, so the
        // wave meets the end value at any amplitude.
        s = p / (2.0f * kPi) * std::asin(1.0f / a);
    }
    return {a, p, s};
}

// The order must match the values of Ease, because Name and FromName cast between index and
// enumerator.
constexpr std::array<std::string_view, 31> kNames = {
    "Linear",    "InSine",    "OutSine",    "InOutSine",    "InQuad",   "OutQuad",    "InOutQuad",
    "InCubic",   "OutCubic",  "InOutCubic", "InQuart",      "OutQuart", "InOutQuart", "InQuint",
    "OutQuint",  "InOutQuint", "InExpo",    "OutExpo",      "InOutExpo", "InCirc",    "OutCirc",
    "InOutCirc", "InBack",    "OutBack",    "InOutBack",    "InElastic", "OutElastic", "InOutElastic",
    "InBounce",  "OutBounce", "InOutBounce"};
}  // namespace

float Evaluate(Ease ease, float t, std::optional<float> param, float period) {
    const float c1 = param.value_or(DefaultOvershoot);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return 1.0f - std::cos(t * kPi / 2.0f);
        case Ease::OutSine: return std::sin(t * kPi / 2.0f);
        case Ease::InOutSine: return -(std::cos(kPi * t) - 1.0f) / 2.0f;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1.0f - (1.0f - t) * (1.0f - t);
        // The first half is the in curve at half size and the second its mirror image: t = 0.25
        // gives 0.125 and t = 0.75 gives 0.875. The other power curves follow the same pattern.
        case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f) / 2.0f;
        case Ease::InCubic: return t * t * t;
        case Ease::OutCubic: return 1.0f - std::pow(1.0f - t, 3.0f);
        case Ease::InOutCubic: return t < 0.5f ? 4.0f * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 3.0f) / 2.0f;
        case Ease::InQuart: return t * t * t * t;
        case Ease::OutQuart: return 1.0f - std::pow(1.0f - t, 4.0f);
        case Ease::InOutQuart: return t < 0.5f ? 8.0f * t * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 4.0f) / 2.0f;
        case Ease::InQuint: return t * t * t * t * t;
        case Ease::OutQuint: return 1.0f - std::pow(1.0f - t, 5.0f);
        case Ease::InOutQuint:
            return t < 0.5f ? 16.0f * t * t * t * t * t : 1.0f - std::pow(-2.0f * t + 2.0f, 5.0f) / 2.0f;
        // The power is still about 0.001 at t = 0, so the start is pinned to exactly 0. OutExpo
        // pins its end for the same reason.
        case Ease::InExpo: return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * t - 10.0f);
        case Ease::OutExpo: return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
        case Ease::InOutExpo:
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            return t < 0.5f ? std::pow(2.0f, 20.0f * t - 10.0f) / 2.0f : (2.0f - std::pow(2.0f, -20.0f * t + 10.0f)) / 2.0f;
        // The max keeps the root real when t strays outside 0 to 1 or rounding goes below zero.
        case Ease::InCirc: return 1.0f - std::sqrt(std::max(0.0f, 1.0f - t * t));
        case Ease::OutCirc: return std::sqrt(std::max(0.0f, 1.0f - (t - 1.0f) * (t - 1.0f)));
        case Ease::InOutCirc:
            return t < 0.5f ? (1.0f - std::sqrt(std::max(0.0f, 1.0f - 4.0f * t * t))) / 2.0f
                            : (std::sqrt(std::max(0.0f, 1.0f - std::pow(-2.0f * t + 2.0f, 2.0f))) + 1.0f) / 2.0f;
        // Dips below zero before rising: with c1 = 1, t = 0.25 gives 0.03125 - 0.0625 = -0.03125.
        case Ease::InBack: return (c1 + 1.0f) * t * t * t - c1 * t * t;
        case Ease::OutBack: {
            float u = t - 1.0f;
            return 1.0f + (c1 + 1.0f) * u * u * u + c1 * u * u;
        }
        case Ease::InOutBack: {
            float c2 = c1 * 1.525f;
            if (t < 0.5f) return (std::pow(2.0f * t, 2.0f) * ((c2 + 1.0f) * 2.0f * t - c2)) / 2.0f;
            return (std::pow(2.0f * t - 2.0f, 2.0f) * ((c2 + 1.0f) * (t * 2.0f - 2.0f) + c2) + 2.0f) / 2.0f;
        }
        case Ease::InElastic: {
            // Both ends are returned exactly, as the decaying wave only comes near its resting
            // value there.
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            auto e = Elastic(param, period, 0.3f);
            float u = t - 1.0f;
            return -(e.amplitude * std::pow(2.0f, 10.0f * u) * std::sin((u - e.shift) * 2.0f * kPi / e.period));
        }
        case Ease::OutElastic: {
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            auto e = Elastic(param, period, 0.3f);
            return e.amplitude * std::pow(2.0f, -10.0f * t) * std::sin((t - e.shift) * 2.0f * kPi / e.period) + 1.0f;
        }
        case Ease::InOutElastic: {
            if (t <= 0.0f) return 0.0f;
            if (t >= 1.0f) return 1.0f;
            auto e = Elastic(param, period, 0.45f);
            // Stretches t to -1..1 so that the wave grows up to the midpoint and decays after it.
            // Both branches give 0.5 at u = 0, so they join.
            float u = 2.0f * t - 1.0f;
            float wave = std::sin((u - e.shift) * 2.0f * kPi / e.period);
            if (u < 0.0f) return -0.5f * e.amplitude * std::pow(2.0f, 10.0f * u) * wave;
            return 0.5f * e.amplitude * std::pow(2.0f, -10.0f * u) * wave + 1.0f;
        }
        // The in curve is the out curve played backwards and flipped; InOutBounce joins both at
        // half size.
        case Ease::InBounce: return 1.0f - OutBounce(1.0f - t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce:
            return t < 0.5f ? (1.0f - OutBounce(1.0f - 2.0f * t)) / 2.0f : (1.0f + OutBounce(2.0f * t - 1.0f)) / 2.0f;
    }
    // A value that no case handles behaves as linear.
    return t;
}

std::string_view Name(Ease ease) {
    auto i = static_cast<std::size_t>(ease);
    // A negative value turns into a huge index in the cast, so this one test covers both ends.
    return i < kNames.size() ? kNames[i] : std::string_view{"Linear"};
}

std::optional<Ease> FromName(std::string_view name) {
    // The match is exact, including case; an unknown name yields no value, not a default.
    for (std::size_t i = 0; i < kNames.size(); ++i)
        if (kNames[i] == name) return static_cast<Ease>(i);
    return std::nullopt;
}

}  // namespace Engine::Easing
