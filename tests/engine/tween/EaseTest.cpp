/*
 * Checks the easing curves against a table of hand-computed points and checks that curve names
 * convert both ways. One table drives two of the tests: the first compares each row with the
 * evaluated curve, and the second walks the enum to make sure no curve lacks a row. A new curve
 * therefore needs a row here as well as a name. The last test covers the optional shape parameters
 * of the back and elastic curves.
 */
#include <gtest/gtest.h>

#include "engine/tween/Ease.h"

using namespace Engine;

namespace {
struct Sample {
    Ease ease;
    float t;
    float expected;
};

// Reference values of the standard curves (back overshoot 1.70158, elastic period 0.3 / 0.45,
// bounce 7.5625 / 2.75), worked out by hand from their closed forms.
const Sample kSamples[] = {
    {Ease::Linear, 0.5f, 0.5f},
    {Ease::InSine, 0.5f, 0.29289322f},      {Ease::OutSine, 0.5f, 0.70710678f},
    {Ease::InOutSine, 0.5f, 0.5f},          {Ease::InOutSine, 0.25f, 0.14644661f},
    {Ease::InQuad, 0.5f, 0.25f},            {Ease::OutQuad, 0.5f, 0.75f},
    {Ease::InOutQuad, 0.5f, 0.5f},          {Ease::InOutQuad, 0.25f, 0.125f},
    {Ease::InCubic, 0.5f, 0.125f},          {Ease::OutCubic, 0.5f, 0.875f},
    {Ease::InOutCubic, 0.5f, 0.5f},         {Ease::InOutCubic, 0.25f, 0.0625f},
    {Ease::InQuart, 0.5f, 0.0625f},         {Ease::OutQuart, 0.5f, 0.9375f},
    {Ease::InOutQuart, 0.5f, 0.5f},         {Ease::InQuint, 0.5f, 0.03125f},
    {Ease::OutQuint, 0.5f, 0.96875f},       {Ease::InOutQuint, 0.5f, 0.5f},
    {Ease::InExpo, 0.5f, 0.03125f},         {Ease::OutExpo, 0.5f, 0.96875f},
    {Ease::InOutExpo, 0.5f, 0.5f},          {Ease::InOutExpo, 0.25f, 0.015625f},
    {Ease::InCirc, 0.5f, 0.13397460f},      {Ease::OutCirc, 0.5f, 0.86602540f},
    {Ease::InOutCirc, 0.5f, 0.5f},
    {Ease::InBack, 0.5f, -0.0876975f},      {Ease::OutBack, 0.5f, 1.0876975f},
    {Ease::InOutBack, 0.5f, 0.5f},          {Ease::InOutBack, 0.25f, -0.09968184f},
    {Ease::InElastic, 0.5f, -0.015625f},    {Ease::OutElastic, 0.5f, 1.015625f},
    {Ease::InOutElastic, 0.5f, 0.5f},       {Ease::InOutElastic, 0.25f, 0.01196944f},
    {Ease::InOutElastic, 0.75f, 0.98803056f},
    {Ease::InBounce, 0.5f, 0.234375f},      {Ease::OutBounce, 0.5f, 0.765625f},
    {Ease::OutBounce, 0.9f, 0.988125f},     {Ease::InOutBounce, 0.5f, 0.5f},
    {Ease::InOutBounce, 0.25f, 0.1171875f},
};
}  // namespace

// The end checks use a tight 1e-6 because the exponential form does not reach its ends by itself:
// 2^(10(t-1)) is about 0.00098 at t = 0, so such a curve has to be pinned to 0 and 1.
TEST(Easing, EveryCurveMatchesTheStandardFormulaAtItsEndsAndMidpoint) {
    for (const Sample& s : kSamples) {
        SCOPED_TRACE(std::string(Easing::Name(s.ease)) + " at " + std::to_string(s.t));
        EXPECT_NEAR(Easing::Evaluate(s.ease, s.t), s.expected, 2e-6f);
        EXPECT_NEAR(Easing::Evaluate(s.ease, 0.0f), 0.0f, 1e-6f);
        EXPECT_NEAR(Easing::Evaluate(s.ease, 1.0f), 1.0f, 1e-6f);
    }
}

TEST(Easing, EveryFamilyIsCoveredAndNamesRoundTrip) {
    // The walk relies on contiguous enum values with InOutBounce last; a curve added behind it
    // would go unchecked until this bound moves.
    for (int i = 0; i <= static_cast<int>(Ease::InOutBounce); ++i) {
        Ease e = static_cast<Ease>(i);
        bool sampled = false;
        for (const Sample& s : kSamples) sampled = sampled || s.ease == e;
        EXPECT_TRUE(sampled) << Easing::Name(e);
        // FromName yields an optional, and an empty one never equals a value, so an unknown name
        // fails here too.
        EXPECT_EQ(Easing::FromName(Easing::Name(e)), e);
    }
    EXPECT_FALSE(Easing::FromName("OutWobble").has_value());
}

TEST(Easing, ParametersShapeBackAndElastic) {
    // Without overshoot the back curve is a plain cubic.
    EXPECT_NEAR(Easing::Evaluate(Ease::InBack, 0.5f, 0.0f), 0.125f, 1e-6f);
    // A larger overshoot dips further.
    EXPECT_LT(Easing::Evaluate(Ease::InBack, 0.5f, 3.0f), Easing::Evaluate(Ease::InBack, 0.5f));
    // Elastic with amplitude 1 and the default period is the standard curve.
    EXPECT_NEAR(Easing::Evaluate(Ease::OutElastic, 0.5f, 1.0f, 0.3f), 1.015625f, 2e-6f);
    // Amplitude and period must not move the end point: the curve still has to land on 1.
    EXPECT_NEAR(Easing::Evaluate(Ease::OutElastic, 1.0f, 2.0f, 0.5f), 1.0f, 1e-6f);
}
