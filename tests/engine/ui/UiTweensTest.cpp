/*
 * Checks the tweens for UI values: anchored position, colour, alpha and fill amount. Each test
 * builds a canvas with an image, starts tweens and advances the clock by hand through Frames and
 * RunFor. The second test covers which object a tween is filed under, and what happens to it when
 * that object is completed or destroyed.
 */
#include <gtest/gtest.h>

#include "engine/ui/UiTweens.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using TestSupport::MakeCanvas;
using TestSupport::MakeImage;

namespace {

class UiTweensTest : public TestSupport::EngineTest {
protected:
    // Tweens are held behind static calls and not by the fixture, so leftovers are killed before
    // the base class tears down.
    void TearDown() override {
        Tweens::KillAll();
        EngineTest::TearDown();
    }
};

TEST_F(UiTweensTest, UiTargetsReachTheirEndValues) {
    auto* canvas = MakeCanvas("Canvas");
    auto* img = MakeImage("Top", canvas, {0, 400}, {100, 100}, Color(1, 0, 0, 1));
    auto* rt = img->GetRectTransform();
    auto* group = canvas->AddComponent<CanvasGroup>();
    img->SetImageType(Image::ImageType::Filled);
    img->SetFillAmount(0);

    // Linear easing makes the position after one frame a plain fraction: 400 - 400 * (0.1 / 0.35)
    // is about 285.7. The other tweens are checked only at their end values, where the easing does
    // not matter.
    Tweens::AnchorPosY(*rt, 0, 0.35f).SetEase(Ease::Linear);
    Tweens::Fade(*img, 0.25f, 0.5f);
    Tweens::Fill(*img, 1, 0.5f);
    Tweens::Fade(*group, 0, 0.5f);
    Frames(1, 0.1);  // the first frame after it was made moves it by that frame's 0.1 s
    EXPECT_NEAR(rt->AnchoredPosition().y, 400 - 400 * (0.1f / 0.35f), 0.5f);
    EXPECT_EQ(rt->AnchoredPosition().x, 0);
    RunFor(1.0);
    EXPECT_EQ(rt->AnchoredPosition(), Vec2(0, 0));
    EXPECT_FLOAT_EQ(img->GetColor().a, 0.25f);
    EXPECT_FLOAT_EQ(img->GetColor().r, 1);  // a fade leaves the colour
    EXPECT_FLOAT_EQ(img->FillAmount(), 1);
    EXPECT_FLOAT_EQ(group->Alpha(), 0);
}

TEST_F(UiTweensTest, AnchorTweensBelongToTheTransform) {
    auto* canvas = MakeCanvas("Canvas");
    auto* img = MakeImage("Panel", canvas, {0, 0}, {100, 100});
    Tweens::AnchorPos(*img->GetRectTransform(), {200, 0}, 1.0f);
    Tweens::Color(*img, Color::Black(), 1.0f);
    EXPECT_TRUE(Tweens::IsTweening(&img->GetTransform()));
    EXPECT_TRUE(Tweens::IsTweening(img));
    // Complete finds one tween under the transform, the anchor one, and moves it to (200, 0)
    // without a frame passing. The colour tween is filed under the Image component, so it goes on
    // running.
    EXPECT_EQ(Tweens::Complete(&img->GetTransform()), 1);
    EXPECT_EQ(img->GetRectTransform()->AnchoredPosition(), Vec2(200, 0));
    EXPECT_TRUE(Tweens::IsTweening(img));
    World::DestroyImmediate(&img->GetSceneObject());
    RunFor(1.5);  // the colour tween stops quietly once its image is gone
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

}  // namespace
