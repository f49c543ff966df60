/*
 * Checks where UI elements end up on screen, given their anchors, pivot, size, parent, canvas
 * scale and transform. Tests set these on elements below a canvas and compare WorldRect, in screen
 * pixels with y up, against rectangles worked out by hand. Nothing is run between a change and the
 * check, so the rectangle must be right as soon as it is read. The usual screen is 1080x1920;
 * tests that change this global size rely on the fixture to put it back.
 */
#include <gtest/gtest.h>

#include "engine/render/Screen.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using TestSupport::MakeCanvas;
using TestSupport::MakeElement;

namespace {

class RectTransformTest : public TestSupport::EngineTest {
protected:
    void TearDown() override {
        // The logical size outlives a test; left at 1440x1920, it would shift every rectangle in
        // the tests that follow.
        Screen::SetLogicalSize(1080, 1920);
        EngineTest::TearDown();
    }
};

// Compares side by side with a small tolerance, since scaling and rotation leave rounding errors;
// what names the failing case.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
    EXPECT_NEAR(actual.width, expected.width, 0.01f) << what;
    EXPECT_NEAR(actual.height, expected.height, 0.01f) << what;
}

// The size is the span between the anchors plus sizeDelta, and the pivot sits at anchoredPosition
// from the anchors. For the top-right case the pivot is at (1070, 1900), so the 100x50 box starts
// at (970, 1850).
struct LayoutCase {
    const char* name;
    Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expected;  // screen pixels, y up
};

TEST_F(RectTransformTest, AnchorsPivotAndSizePlaceTheElementInsideTheCanvas) {
    // In the stretched case the anchors span 1080x1920 and the negative delta shrinks that to
    // 1040x1820, which leaves margins of 20 and 50 on each side.
    const LayoutCase cases[] = {
        {"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {490, 935, 100, 50}},
        {"centred and offset", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {30, -40}, {100, 50}, {520, 895, 100, 50}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}, {10, 20, 100, 50}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {-10, -20}, {100, 50}, {970, 1850, 100, 50}},
        {"stretched with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-40, -100}, {20, 50, 1040, 1820}},
        {"top band", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 200}, {0, 1720, 1080, 200}},
        {"top band dropped above the screen", {0, 1}, {1, 1}, {0.5f, 1}, {0, 300}, {0, 200}, {0, 2020, 1080, 200}},
        {"pivot at top-left", {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {100, 50}, {540, 910, 100, 50}},
    };
    // One canvas serves all the cases; siblings do not affect each other's layout.
    auto* canvas = MakeCanvas("Canvas");
    for (const auto& c : cases) {
        auto* o = World::CreateObject(c.name, &canvas->GetTransform());
        auto* rt = o->AddComponent<RectTransform>();
        rt->SetAnchorMin(c.anchorMin);
        rt->SetAnchorMax(c.anchorMax);
        rt->SetPivot(c.pivot);
        rt->SetSizeDelta(c.sizeDelta);
        rt->SetAnchoredPosition(c.anchoredPosition);
        ExpectRect(rt->WorldRect(), c.expected, c.name);
        // The position must also read back exactly as it was set, whatever the anchors and pivot.
        EXPECT_EQ(rt->AnchoredPosition(), c.anchoredPosition) << c.name;
    }
}

TEST_F(RectTransformTest, NestedElementsLayOutInsideTheirParent) {
    auto* canvas = MakeCanvas("Canvas");
    auto* quarter = World::CreateObject("Quarter", &canvas->GetTransform())->AddComponent<RectTransform>();
    quarter->SetAnchorMin({0, 0});
    quarter->SetAnchorMax({0.5f, 0.5f});
    // With a zero delta the rectangle is exactly the span between the anchors, so the pivot has no
    // say in it.
    quarter->SetSizeDelta({0, 0});
    auto* inner = World::CreateObject("Inner", &quarter->GetTransform())->AddComponent<RectTransform>();
    inner->SetAnchorMin({0.5f, 0.5f});
    inner->SetAnchorMax({1, 1});
    inner->SetSizeDelta({0, 0});
    ExpectRect(quarter->WorldRect(), {0, 0, 540, 960}, "quarter");
    // Inner covers the upper right half of each side of its 540x960 parent, so it starts at (270,
    // 480) and is 270x480.
    ExpectRect(inner->WorldRect(), {270, 480, 270, 480}, "inner");

    // Growing the parent keeps the child on its anchors.
    quarter->SetAnchorMax({1, 0.5f});
    // Inner itself was not touched. Its parent is now 1080x960, so half the width is 540, and the
    // height stays 480.
    ExpectRect(inner->WorldRect(), {540, 480, 540, 480}, "inner after the parent grew");
}

TEST_F(RectTransformTest, CornerAnchoredChildFollowsItsParentsSizeChange) {
    auto* canvas = MakeCanvas("Canvas");
    auto* panel = MakeElement("Panel", canvas, {0, 0}, {200, 200})->GetComponent<RectTransform>();
    auto* badge = World::CreateObject("Badge", &panel->GetTransform())->AddComponent<RectTransform>();
    badge->SetAnchorMin({1, 1});
    badge->SetAnchorMax({1, 1});
    badge->SetPivot({1, 1});
    badge->SetSizeDelta({20, 20});
    // Panel's top right corner is (640, 1060), so the 20 px badge hanging inward from it starts at
    // (620, 1040).
    ExpectRect(badge->WorldRect(), {620, 1040, 20, 20}, "before");
    // The panel grows about its centre by 100 px on each side, which carries the corner and the
    // badge 100 px out.
    panel->SetSizeDelta({400, 400});
    ExpectRect(badge->WorldRect(), {720, 1140, 20, 20}, "after");
    // The offset is measured from the anchor, so it stays zero while the badge moves on screen.
    EXPECT_EQ(badge->AnchoredPosition(), Vec2(0, 0));
}

TEST_F(RectTransformTest, CanvasScalesFromTheReferenceResolution) {
    Screen::SetLogicalSize(540, 960);
    auto* canvas = MakeCanvas("Canvas");
    // 540 / 1080 = 0.5. The canvas keeps its size of 1080x1920 in its own units, and elements are
    // laid out in those.
    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->ScaleFactor(), 0.5f);
    EXPECT_EQ(canvas->GetComponent<Canvas>()->CanvasSize(), Vec2(1080, 1920));
    auto* e = MakeElement("E", canvas, {100, 0}, {100, 50})->GetComponent<RectTransform>();
    // The centre is at 270 + 100 * 0.5 = 320 and the width is 50, so x = 295. In y, 480 - 12.5 =
    // 467.5.
    ExpectRect(e->WorldRect(), {295, 467.5f, 50, 25}, "scaled");

    // Matching the height on a wider screen: the scale follows the height alone.
    Screen::SetLogicalSize(1440, 1920);
    canvas->GetComponent<Canvas>()->SetMatchWidthOrHeight(1);
    EXPECT_FLOAT_EQ(canvas->GetComponent<Canvas>()->ScaleFactor(), 1.0f);
    EXPECT_EQ(canvas->GetComponent<Canvas>()->CanvasSize(), Vec2(1440, 1920));
}

TEST_F(RectTransformTest, MovingTheTransformChangesTheAnchoredPosition) {
    auto* canvas = MakeCanvas("Canvas");
    auto* corner = World::CreateObject("Corner", &canvas->GetTransform())->AddComponent<RectTransform>();
    // With both anchors in the bottom left corner and a scale of 1, the anchored position equals
    // the pivot's screen position.
    corner->SetAnchorMin({0, 0});
    corner->SetAnchorMax({0, 0});
    corner->SetAnchoredPosition({10, 20});
    EXPECT_EQ(corner->AnchoredPosition(), Vec2(10, 20));

    // World positions on a screen-space canvas are screen pixels.
    corner->GetTransform().SetPosition({300, 400, 0});
    EXPECT_EQ(corner->AnchoredPosition(), Vec2(300, 400));

    // Re-parenting that keeps the world pose keeps the element where it was on screen.
    auto* panel = MakeElement("Panel", canvas, {100, 100}, {300, 300});
    corner->GetTransform().SetParent(&panel->GetTransform(), true);
    Rect r = corner->WorldRect();
    // The pivot stays at (300, 400) and the default size is 100x100 about its middle, so the
    // corner is at (250, 350).
    EXPECT_NEAR(r.x, 250, 0.01f);
    EXPECT_NEAR(r.y, 350, 0.01f);
}

TEST_F(RectTransformTest, CanvasesAndGraphicsGetARectangleWhenTheyHaveNone) {
    auto* canvas = World::CreateObject("Canvas");
    // No RectTransform is added by hand: adding the Canvas, and the Image below, has to bring one
    // along.
    canvas->AddComponent<Canvas>();
    auto* child = World::CreateObject("Image", &canvas->GetTransform());
    child->AddComponent<Image>();
    // Asserted, not just expected, because the check below dereferences the pointer.
    ASSERT_NE(canvas->GetComponent<RectTransform>(), nullptr);
    ASSERT_NE(child->GetComponent<RectTransform>(), nullptr);
    ExpectRect(child->GetComponent<RectTransform>()->WorldRect(), {490, 910, 100, 100}, "default rectangle");
}

TEST_F(RectTransformTest, ContainsScreenPointFollowsRotationAndScale) {
    auto* canvas = MakeCanvas("Canvas");
    auto* bar = MakeElement("Bar", canvas, {0, 0}, {400, 40})->GetComponent<RectTransform>();
    // The bar reaches 200 px left and right of the centre but only 20 px up and down.
    EXPECT_TRUE(bar->ContainsScreenPoint({540 + 190, 960}));
    EXPECT_FALSE(bar->ContainsScreenPoint({540, 960 + 100}));
    // A quarter turn about the centre swaps the two reaches, so the hit and the miss trade places.
    bar->GetTransform().SetLocalEulerAngles({0, 0, 90});
    EXPECT_FALSE(bar->ContainsScreenPoint({540 + 190, 960}));
    EXPECT_TRUE(bar->ContainsScreenPoint({540, 960 + 190}));
    // A bar scaled to nothing has no area, so even the point at its pivot counts as outside.
    bar->GetTransform().SetLocalScale({0, 0, 0});
    EXPECT_FALSE(bar->ContainsScreenPoint({540, 960}));
}

}  // namespace
