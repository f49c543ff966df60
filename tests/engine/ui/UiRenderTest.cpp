/*
 * Draws small UI trees into a recording painter and checks the calls that come out: order,
 * rectangles, colours, clips, text and sprite loads. Layout and raycasts use screen pixels with y
 * up, while the recorded rectangles have y down, so expected values are flipped between the two.
 * The fixture makes its painter the current one, and Draw records one fresh frame each time. The
 * last tests cover raycasting, where a kept hit-test list must agree with a new walk of the tree
 * after each kind of change.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiRenderer.h"
#include "tests/engine/ui/RecordingPainter.h"
#include "engine/render/Screen.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using TestSupport::MakeCanvas;
using TestSupport::MakeElement;
using TestSupport::MakeImage;
using TestSupport::RecordingPainter;

namespace {

// The painter is a member, so every test starts with empty load lists.
class UiRenderTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Painter::SetCurrent(&painter);
    }
    void TearDown() override {
        // The painter dies with the fixture, so the global pointer to it is cleared first. The
        // screen size is global too and is put back for the next test.
        Painter::SetCurrent(nullptr);
        Screen::SetLogicalSize(1080, 1920);
        EngineTest::TearDown();
    }
    std::vector<RecordingPainter::Call> Draw() {
        // Clears calls only. loaded and loadedWidths keep growing from one draw to the next, which
        // is how tests count loads.
        painter.calls.clear();
        UiRenderer::DrawAll(painter);
        return painter.calls;
    }
    RecordingPainter painter;
};

// Compares side by side within a hundredth of a pixel; rectangles here are in painter space, y
// down.
void ExpectRect(const Rect& a, const Rect& e, const std::string& what = "") {
    EXPECT_NEAR(a.x, e.x, 0.01f) << what;
    EXPECT_NEAR(a.y, e.y, 0.01f) << what;
    EXPECT_NEAR(a.width, e.width, 0.01f) << what;
    EXPECT_NEAR(a.height, e.height, 0.01f) << what;
}

// Treats each three vertices in a row as one triangle, so it does not suit meshes that share
// vertices through indices. The absolute value makes winding irrelevant, and writing the test as i
// + 2 < size keeps an empty list from wrapping round.
float TriangleArea(const std::vector<Vertex>& v) {
    float area = 0;
    for (std::size_t i = 0; i + 2 < v.size(); i += 3)
        area += std::fabs(Vec2::Cross(v[i + 1].position - v[i].position, v[i + 2].position - v[i].position)) * 0.5f;
    return area;
}

TEST_F(UiRenderTest, CanvasesDrawInSortingOrderThenHierarchyOrderWithYFlipped) {
    // Made before Base although it draws later, so creation order cannot pass for sorting order.
    auto* top = MakeCanvas("Top", 3);
    auto* base = MakeCanvas("Base", 0);
    auto* corner = MakeImage("Corner", base, {10, 20}, {100, 50}, Color::Red());
    auto* rt = corner->GetRectTransform();
    // Anchors and pivot all in the bottom left corner make the anchored position the image's lower
    // left corner.
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition({10, 20});
    MakeImage("Over", base, {0, 0}, {10, 10}, Color::Green());
    MakeImage("Popup", top, {0, 0}, {10, 10}, Color::Blue());
    // A nested canvas with override sorting forms its own layer even below a lower root.
    auto* nested = MakeElement("Nested", top, {0, 0}, {10, 10});
    auto* nc = nested->AddComponent<Canvas>();
    // Order 1 places the nested canvas between Base at 0 and its own root at 3, so Yellow comes
    // before Blue.
    nc->SetOverrideSorting(true);
    nc->SetSortingOrder(1);
    MakeImage("NestedImage", nested, {0, 0}, {10, 10}, Color::Yellow());

    auto rects = painter.Of("FillRect");
    auto calls = Draw();
    // Each image has its own colour, so the list of colours identifies the draw order.
    std::vector<Color> order;
    for (auto& c : calls)
        if (c.kind == "FillRect") order.push_back(c.color);
    EXPECT_EQ(order, (std::vector<Color>{Color::Red(), Color::Green(), Color::Yellow(), Color::Blue()}));
    // The flip turns the top edge at y = 20 + 50 = 70 into 1920 - 70 = 1850.
    ExpectRect(calls.front().rect, {10, 1850, 100, 50}, "bottom-left element in painter space");
}

TEST_F(UiRenderTest, CanvasGroupAlphaMultipliesDownTheTree) {
    auto* canvas = MakeCanvas("Canvas");
    auto* panel = MakeImage("Panel", canvas, {0, 0}, {100, 100}, Color(1, 1, 1, 0.8f));
    auto* outer = panel->GetSceneObject().AddComponent<CanvasGroup>();
    outer->SetAlpha(0.5f);
    auto* inner = MakeImage("Inner", &panel->GetSceneObject(), {0, 0}, {50, 50}, Color(1, 1, 1, 1));
    auto* innerGroup = inner->GetSceneObject().AddComponent<CanvasGroup>();
    innerGroup->SetAlpha(0.5f);

    // Collects the alpha of each fill in draw order, so the panel comes before its child.
    auto fills = [&] {
        std::vector<float> a;
        for (auto& c : Draw())
            if (c.kind == "FillRect") a.push_back(c.color.a);
        return a;
    };
    auto a = fills();
    ASSERT_EQ(a.size(), 2u);
    // 0.8 * 0.5 = 0.4 for the panel. The child gets 1 * 0.5 * 0.5 = 0.25: groups multiply down the
    // tree, but the panel image's own 0.8 does not reach it.
    EXPECT_FLOAT_EQ(a[0], 0.4f);
    EXPECT_FLOAT_EQ(a[1], 0.25f);

    // The outer 0.5 drops out of the child's product, leaving its own 0.5.
    innerGroup->SetIgnoreParentGroups(true);
    a = fills();
    EXPECT_FLOAT_EQ(a[1], 0.5f);

    // A graphic at alpha 0 is not drawn at all, so the child's fill moves to index 0.
    outer->SetAlpha(0);
    a = fills();
    ASSERT_EQ(a.size(), 1u);  // the panel vanishes; the inner element ignores the outer group
    EXPECT_EQ(CanvasGroup::EffectOn(inner->GetSceneObject()).alpha, 0.5f);

    // blocksRaycasts off still draws; raycasts pass through to what lies below.
    innerGroup->SetIgnoreParentGroups(false);
    outer->SetAlpha(1);
    // The child obeys the outer group again, so switching raycasts off there takes both images out
    // of the hit test.
    outer->SetBlocksRaycasts(false);
    EXPECT_EQ(fills().size(), 2u);
    EXPECT_FALSE(UiRenderer::Raycast({540, 960}).IsValid());
}

TEST_F(UiRenderTest, FilledImagesDrawTheirFilledPart) {
    auto* canvas = MakeCanvas("Canvas");
    auto* bar = MakeImage("Bar", canvas, {0, 0}, {200, 100});
    bar->SetImageType(Image::ImageType::Filled);
    // expected is in painter space: the bar covers x 440..640 and y 910..1010, with y growing
    // downwards.
    struct Case {
        Image::FillMethod method;
        int origin;
        float amount;
        Rect expected;
    };
    const Case cases[] = {
        {Image::FillMethod::Horizontal, 0, 0.25f, {440, 910, 50, 100}},
        {Image::FillMethod::Horizontal, 1, 0.25f, {590, 910, 50, 100}},
        {Image::FillMethod::Vertical, 0, 0.5f, {440, 960, 200, 50}},
        {Image::FillMethod::Vertical, 1, 0.5f, {440, 910, 200, 50}},
    };
    // Horizontal fills start at the left for origin 0 and at the right for 1: a quarter of 200 is
    // 50, so the second starts at 640 - 50 = 590. Vertical origin 0 is the bottom, hence the lower
    // half from y = 960.
    for (const auto& c : cases) {
        bar->SetFillMethod(c.method);
        bar->SetFillOrigin(c.origin);
        bar->SetFillAmount(c.amount);
        auto calls = Draw();
        // The count is asserted before calls[0] is read; a fill must also be one call, not several
        // pieces.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].kind, "FillRect");
        ExpectRect(calls[0].rect, c.expected, "fill");
    }
    bar->SetFillMethod(Image::FillMethod::Radial360);
    // The sweep is an angle in the square's own proportions: each eighth covers an eighth.
    for (float amount : {0.125f, 0.375f, 0.5f, 0.875f, 1.0f}) {
        bar->SetFillAmount(amount);
        auto calls = Draw();
        ASSERT_EQ(calls.size(), 1u);
        // A partial sweep may come as triangles and a full one as a plain rectangle, so the area
        // is taken from whichever was drawn.
        float area = calls[0].kind == "Geometry" ? TriangleArea(calls[0].vertices) : calls[0].rect.width * calls[0].rect.height;
        // 0.125 of the 20000 square pixels is 2500. Checking the area leaves open how the sweep is
        // cut into triangles.
        EXPECT_NEAR(area, 200 * 100 * amount, 1.0f) << amount;
    }
    // Nothing filled means no call at all, not an empty shape.
    bar->SetFillAmount(0);
    EXPECT_TRUE(Draw().empty());
}

TEST_F(UiRenderTest, SpritesLoadOnceAndFollowRotationAndAspect) {
    auto* canvas = MakeCanvas("Canvas");
    auto* coin = MakeImage("Coin", canvas, {0, 0}, {200, 100});
    // Setting the path is enough; the sprite is fetched by the time the image is drawn.
    coin->SetSpritePath("UI/coin");
    auto calls = Draw();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "DrawSprite");
    EXPECT_EQ(calls[0].text, "UI/coin");
    ExpectRect(calls[0].rect, {440, 910, 200, 100});

    coin->GetTransform().SetLocalEulerAngles({0, 0, 30});  // counter-clockwise on a y-up screen
    calls = Draw();
    // The sign flips because the painter's y axis points down. The rectangle stays unrotated and
    // the angle travels beside it.
    EXPECT_NEAR(calls[0].degrees, -30, 0.01f);
    ExpectRect(calls[0].rect, {440, 910, 200, 100}, "rotated about its centre");
    // Two draws, one load: turning the image does not fetch its sprite again.
    EXPECT_EQ(painter.loaded.size(), 1u);

    coin->GetTransform().SetLocalEulerAngles({0, 0, 0});
    coin->SetSprite(painter.LoadSprite("UI/square", 64, 64));
    // A 64x64 sprite in a 200x100 box is limited by the height, so it becomes 100x100 and is
    // centred at x = 540 - 50 = 490.
    coin->SetPreserveAspect(true);
    calls = Draw();
    ExpectRect(calls[0].rect, {490, 910, 100, 100}, "square sprite kept square");
}

TEST_F(UiRenderTest, SpritesRasterizeAtTheirOutputWidthAndReloadWhenTheyAreLost) {
    auto* canvas = MakeCanvas("Canvas");
    auto* coin = MakeImage("Coin", canvas, {0, 0}, {200, 100});
    coin->SetSpritePath("UI/coin");
    // The raster width is the element's width times this scale: 200 * 0.5 = 100.
    painter.pixelScale = 0.5f;  // a 540x960 output for the 1080x1920 screen
    Draw();
    ASSERT_EQ(painter.loadedWidths, (std::vector<int>{100}));
    Draw();
    EXPECT_EQ(painter.loadedWidths.size(), 1u) << "kept while nothing changes";

    // 200 * 1.3 = 260 is drawn while the raster stays at 100. If the local scale counted, a scale
    // animation would reload the sprite as it ran.
    coin->GetTransform().SetLocalScale({1.3f, 1.3f, 1});  // a punch: drawn larger, same raster
    auto calls = Draw();
    EXPECT_EQ(painter.loadedWidths.size(), 1u);
    EXPECT_NEAR(calls[0].rect.width, 260, 0.01f);
    coin->GetTransform().SetLocalScale({1, 1, 1});

    painter.pixelScale = 2;  // a larger output
    Draw();
    // The list is cumulative: the first load at 100, then 200 * 2 = 400.
    EXPECT_EQ(painter.loadedWidths, (std::vector<int>{100, 400}));

    // The image still holds its sprite, but the texture is now null. The next draw has to notice
    // that and ask again at the current width.
    painter.UnloadAll();  // the painter that made it has gone
    calls = Draw();
    EXPECT_EQ(painter.loadedWidths, (std::vector<int>{100, 400, 400}));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "DrawSprite") << "drawn with the sprite loaded again, not as a flat colour";

    // A sprite given from outside is kept at its own size until it is lost.
    coin->SetSprite(painter.LoadSprite("UI/square", 64, 64));
    Draw();
    // Still four, so drawing did not replace the supplied sprite although its width of 64 differs
    // from the output's 400.
    EXPECT_EQ(painter.loadedWidths.size(), 4u);
    painter.UnloadAll();
    calls = Draw();
    EXPECT_EQ(painter.loaded.back(), "UI/square");
    // Once lost, it is loaded through its path like any other, at the output width and no longer
    // at 64.
    EXPECT_EQ(painter.loadedWidths.back(), 400);
    EXPECT_EQ(calls[0].kind, "DrawSprite");

    // A raw image's texture too.
    coin->SetEnabled(false);
    auto* raw = MakeElement("Raw", canvas, {0, 0}, {100, 100})->AddComponent<RawImage>();
    raw->SetTexturePath("UI/photo");
    Draw();
    // Earlier steps have loaded sprites too, so the reload is counted from this point.
    const std::size_t asked = painter.loaded.size();
    painter.UnloadAll();
    calls = Draw();
    EXPECT_EQ(painter.loaded.size(), asked + 1);
    EXPECT_EQ(painter.loaded.back(), "UI/photo");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "UI/photo") << "drawn with its texture, not as a flat colour";
}

TEST_F(UiRenderTest, MasksClipTheirChildrenExceptUnmaskableOnes) {
    auto* canvas = MakeCanvas("Canvas");
    auto* viewport = MakeImage("Viewport", canvas, {0, 0}, {200, 200}, Color::Gray());
    auto* mask = viewport->GetSceneObject().AddComponent<Mask>();
    // Row reaches 150 px beyond the mask's top edge, so it is cut by the clip and not left out.
    MakeImage("Row", &viewport->GetSceneObject(), {0, 150}, {200, 200}, Color::Red());
    auto* free = MakeImage("Free", &viewport->GetSceneObject(), {0, 0}, {20, 20}, Color::Green());
    free->SetMaskable(false);

    auto calls = Draw();
    std::vector<std::string> kinds;
    for (auto& c : calls) kinds.push_back(c.kind);
    // Viewport, clip on, Row, clip off, Free. The clip has to end before Free is drawn, or the
    // unmaskable child would be cut as well.
    EXPECT_EQ(kinds, (std::vector<std::string>{"FillRect", "PushClip", "FillRect", "PopClip", "FillRect"}));
    // The top edge at y = 1060 becomes 1920 - 1060 = 860 in painter space.
    ExpectRect(calls[1].rect, {440, 860, 200, 200}, "clip is the mask's rectangle");
    EXPECT_TRUE(calls[0].clipStack.empty());
    EXPECT_TRUE(calls[4].clipStack.empty());

    // The mask's own image disappears but its clip stays, so hiding the graphic does not stop the
    // masking.
    mask->SetShowMaskGraphic(false);
    calls = Draw();
    EXPECT_EQ(calls.front().kind, "PushClip");
}

TEST_F(UiRenderTest, TextAlignsWrapsAndColoursItsRuns) {
    auto* canvas = MakeCanvas("Canvas");
    auto* label = MakeElement("Label", canvas, {0, 0}, {200, 100})->AddComponent<Text>();
    label->SetFontSize(20);  // 10 px per character with the recording painter
    label->SetColor(Color::White());
    label->SetAlignment(TextAnchor::MiddleCenter);
    label->SetText("<b>LEVEL</b> <color=#FF0000>12</color>");
    // The label's own bold is off, so bold on "LEVEL" can only come from its tag.
    label->SetBold(false);
    auto calls = painter.calls;
    calls = Draw();
    ASSERT_EQ(calls.size(), 2u);  // the space between draws nothing
    EXPECT_EQ(calls[0].text, "LEVEL");
    EXPECT_TRUE(calls[0].style.bold);
    EXPECT_EQ(calls[1].text, "12");
    EXPECT_EQ(calls[1].color, Color::Red());
    EXPECT_FALSE(calls[1].style.bold);
    // "LEVEL 12" is 80 px wide: centred in 440..640, 20 px high centred in 910..1010.
    EXPECT_FLOAT_EQ(calls[0].rect.x, 500);
    // The middle in painter space is 960 and half a line is 10, so the text starts at 950.
    EXPECT_FLOAT_EQ(calls[0].rect.y, 950);
    // "LEVEL" and the space take six characters, so "12" starts at 500 + 60 = 560, although the
    // space draws nothing.
    EXPECT_FLOAT_EQ(calls[1].rect.x, 560);

    label->SetAlignment(TextAnchor::UpperLeft);
    label->SetText("aaaa bbbb cccc dddd eeee");  // 40 px words in a 200 px box: four per line
    calls = Draw();
    ASSERT_EQ(calls.size(), 2u);
    // Four words and three spaces are 190 px and fit in 200; a fifth would need 240. The space at
    // the break belongs to neither line.
    EXPECT_EQ(calls[0].text, "aaaa bbbb cccc dddd");
    EXPECT_EQ(calls[1].text, "eeee");
    EXPECT_FLOAT_EQ(calls[1].rect.x, 440);
    // One line of 20 px below the box's top edge at 910.
    EXPECT_FLOAT_EQ(calls[1].rect.y, 930);

    // The canvas scale reaches the font size.
    Screen::SetLogicalSize(540, 960);
    label->SetText("x");
    calls = Draw();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FLOAT_EQ(calls[0].style.size, 10);
}

// Nothing is drawn beforehand, so the lookup has to lay the text out itself, measuring with the
// current painter that the fixture installed.
TEST_F(UiRenderTest, LinkUnderThePointerIsFound) {
    auto* canvas = MakeCanvas("Canvas");
    auto* label = MakeElement("Consent", canvas, {0, 0}, {400, 100})->AddComponent<Text>();
    label->SetFontSize(20);
    label->SetText("Read <link=\"https://a.example/terms\">Terms</link> or <link=\"https://a.example/p\">Privacy</link>");
    // Upper-left: "Read " spans 340..390, "Terms" 390..440, " or " to 480, "Privacy" 480..550; y 1010 down to 990.
    EXPECT_EQ(label->LinkIdAt({400, 1000}), "https://a.example/terms");
    EXPECT_EQ(label->LinkIdAt({500, 1000}), "https://a.example/p");
    // Plain text between links gives an empty id, not the nearest link.
    EXPECT_EQ(label->LinkIdAt({350, 1000}), "");
    // The same column as "Terms", but below the label's box, which ends at y = 910.
    EXPECT_EQ(label->LinkIdAt({400, 900}), "");
    // The result is the link's index counted from 0, so "Privacy" is 1.
    EXPECT_EQ(label->FindIntersectingLink({545, 995}), 1);
}

TEST_F(UiRenderTest, PressedButtonShrinksAndDisabledButtonFades) {
    auto* canvas = MakeCanvas("Canvas");
    auto* img = MakeImage("Play", canvas, {0, 0}, {200, 100});
    auto* button = img->GetSceneObject().AddComponent<Button>();
    EventSystem::Current().ProcessPointer({0, PointerPhase::Down, {540, 960}});
    Frames(20);  // well past the press animation
    // The scale belongs to the button and is applied when drawing.
    EXPECT_FLOAT_EQ(button->VisualScale(), 0.9f);
    auto calls = Draw();
    // 200x100 becomes 180x90 about the centre, so the corner moves in by 10 and 5.
    ExpectRect(calls[0].rect, {450, 915, 180, 90}, "shrunk about the pivot");
    EventSystem::Current().ProcessPointer({0, PointerPhase::Up, {540, 960}});
    Frames(20);
    EXPECT_FLOAT_EQ(button->VisualScale(), 1.0f);
    EXPECT_EQ(img->GetTransform().LocalScale(), Vec3(1, 1, 1));  // the transform is never touched

    button->SetInteractable(false);
    calls = Draw();
    // The white image's alpha of 1 is halved while the button cannot be used.
    EXPECT_FLOAT_EQ(calls[0].color.a, 0.5f);
}

// Moves the mask 300 px up and its child back to where it was.
void MoveMaskOffTheFront(SceneObject* mask, Image* child) {
    // The 200 px mask then covers y 1160..1360, clear of the centre at 960.
    mask->GetComponent<RectTransform>()->SetAnchoredPosition({0, 300});
    // The child moves with its parent, so the opposite offset keeps it at the centre, outside the
    // mask.
    child->GetRectTransform()->SetAnchoredPosition({0, -300});
}

// The hit-test list is kept between raycasts: every change to what it holds (which graphics,
// their order, their masks, the groups that let hits through) made after a first raycast must
// show in the next one, and where things are is always read as they are now.
TEST_F(UiRenderTest, RaycastsFollowEveryChangeMadeAfterTheLastRaycast) {
    // Rebuilt for each case. After apply, some of these pointers may refer to destroyed objects,
    // so the checks that follow do not use them.
    struct Scene {
        SceneObject* base;   // root canvas, sorting order 0
        SceneObject* top;    // root canvas, sorting order -5 (below the base)
        Image* back;         // on the base canvas, under the front
        Image* front;        // on the base canvas, topmost at the centre
        Image* popup;        // on the top canvas at the centre
        SceneObject* panel;  // the front's parent, a mask with no graphic around the centre
    };
    const Vec2 centre{540, 960};
    // apply makes one change to a scene whose hit list has already been built.
    struct Case {
        const char* change;
        std::function<void(Scene&)> apply;
        const char* expected;  // name hit at the centre, "" for none
    };
    const Case cases[] = {
        {"nothing", [](Scene&) {}, "Front"},
        {"front deactivated", [](Scene& s) { s.front->GetSceneObject().SetActive(false); }, "Back"},
        {"front's parent deactivated", [](Scene& s) { s.panel->SetActive(false); }, "Back"},
        {"front's image disabled", [](Scene& s) { s.front->SetEnabled(false); }, "Back"},
        {"front no raycast target", [](Scene& s) { s.front->SetRaycastTarget(false); }, "Back"},
        {"front moved away", [](Scene& s) { s.front->GetRectTransform()->SetAnchoredPosition({0, 80}); }, "Back"},
        {"front collapsed", [](Scene& s) { s.front->GetTransform().SetLocalScale({0, 1, 1}); }, "Back"},
        {"front resized off the centre",
         [](Scene& s) {
             // Both settings are needed: width 40 about x = 570 covers 550..590 and misses 540,
             // while the old width of 100 would still reach 520..620.
             s.front->GetRectTransform()->SetAnchoredPosition({30, 0});
             s.front->GetRectTransform()->SetSizeDelta({40, 100});
         },
         "Back"},
        {"front's transform moved directly",
         [](Scene& s) { s.front->GetTransform().SetPosition({900, 100, 0}); }, "Back"},
        {"mask moved off the front", [](Scene& s) { MoveMaskOffTheFront(s.panel, s.front); }, "Back"},
        {"mask moved off the front, front not maskable",
         [](Scene& s) {
             MoveMaskOffTheFront(s.panel, s.front);
             // The front is now outside the mask's rectangle, so a hit proves that the mask is
             // skipped for it.
             s.front->SetMaskable(false);
         },
         "Front"},
        {"mask disabled after it moved off the front",
         [](Scene& s) {
             MoveMaskOffTheFront(s.panel, s.front);
             // A disabled mask must stop clipping hits, though its rectangle still lies away from
             // the centre.
             s.panel->GetComponent<Mask>()->SetEnabled(false);
         },
         "Front"},
        {"mask destroyed after it moved off the front",
         [](Scene& s) {
             MoveMaskOffTheFront(s.panel, s.front);
             // The mask's object and its children stay; only the clipping goes.
             World::DestroyImmediate(s.panel->GetComponent<Mask>());
         },
         "Front"},
        {"back put last", [](Scene& s) { s.back->GetTransform().SetAsLastSibling(); }, "Back"},
        {"panel put first", [](Scene& s) { s.panel->GetTransform().SetAsFirstSibling(); }, "Back"},
        {"front re-parented to the lower canvas",
         [](Scene& s) { s.front->GetTransform().SetParent(&s.top->GetTransform()); }, "Back"},
        {"top canvas raised", [](Scene& s) { s.top->GetComponent<Canvas>()->SetSortingOrder(5); }, "Popup"},
        {"top canvas deactivated then raised",
         [](Scene& s) {
             s.top->GetComponent<Canvas>()->SetSortingOrder(5);
             // Order 5 alone would put Popup on top; a disabled canvas must drop out of the list
             // altogether.
             s.top->GetComponent<Canvas>()->SetEnabled(false);
         },
         "Front"},
        {"front in a nested canvas sorted below",
         [](Scene& s) {
             auto* nested = s.front->GetSceneObject().AddComponent<Canvas>();
             // -1 is below Base's 0 but above Top's -5, so Back wins, not Popup.
             nested->SetSortingOrder(-1);
             nested->SetOverrideSorting(true);
         },
         "Back"},
        {"group on the panel lets hits through",
         [](Scene& s) { s.panel->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false); }, "Back"},
        {"group on the front ignores the panel's",
         [](Scene& s) {
             s.panel->AddComponent<CanvasGroup>()->SetBlocksRaycasts(false);
             // The front's own group cuts it off from the panel's setting, so it catches hits
             // again.
             s.front->GetSceneObject().AddComponent<CanvasGroup>()->SetIgnoreParentGroups(true);
         },
         "Front"},
        {"group disabled", [](Scene& s) {
             auto* g = s.panel->AddComponent<CanvasGroup>();
             g->SetBlocksRaycasts(false);
             // A disabled group has no effect, even though its raycast setting stays off.
             g->SetEnabled(false);
         },
         "Front"},
        {"new image on top", [](Scene& s) { MakeImage("New", s.base, {0, 0}, {50, 50}); }, "New"},
        {"front marked for destruction", [](Scene& s) { World::Destroy(&s.front->GetSceneObject()); }, "Back"},
        {"front destroyed at the end of the frame",
         [](Scene& s) {
             World::Destroy(&s.front->GetSceneObject());
             // Destroy by itself marks the object, as in the case before; this call carries the
             // destruction out, so both stages are covered.
             World::ProcessDestroyed();
         },
         "Back"},
        {"base canvas destroyed", [](Scene& s) { World::DestroyImmediate(s.base); }, "Popup"},
        {"everything reset", [](Scene&) { World::Reset(); }, ""},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty world, because the changes are not undone.
        World::Reset();
        Scene s;
        s.base = MakeCanvas("Base", 0);
        s.top = MakeCanvas("Top", -5);
        s.back = MakeImage("Back", s.base, {0, 0}, {400, 400});
        s.panel = MakeElement("Panel", s.base, {0, 0}, {200, 200});
        s.panel->AddComponent<Mask>();
        s.front = MakeImage("Front", s.panel, {0, 0}, {100, 100});
        s.popup = MakeImage("Popup", s.top, {0, 0}, {100, 100});
        // Besides checking the starting point, this raycast builds the list. Without it, the
        // raycast after apply would build a new one and show nothing about a stale list.
        ASSERT_EQ(UiRenderer::Raycast(centre).object.Get(), &s.front->GetSceneObject()) << c.change;
        c.apply(s);
        const RaycastResult hit = UiRenderer::Raycast(centre);
        // A miss has no object to name, so it compares as the empty string used in the table.
        const std::string name = hit.IsValid() ? hit.object.Get()->Name() : "";
        EXPECT_EQ(name, c.expected) << c.change;
        // All the graphics under the point, in the order a fresh draw walk stacks them.
        std::vector<std::string> drawn;
        // Collect gives a second source for the answer, so the kept list is checked against the
        // tree itself and not just against the table.
        for (const UiDrawItem& item : UiRenderer::Collect()) {
            // Being outside any one of the masks above it rules a graphic out; a point exactly on
            // an edge counts as inside.
            const bool masked = item.graphic->Maskable() &&
                                std::any_of(item.hitMasks.begin(), item.hitMasks.end(), [&](const Rect& m) {
                                    return centre.x < m.x || centre.x > m.XMax() || centre.y < m.y || centre.y > m.YMax();
                                });
            // Items come bottom first and raycast hits topmost first, so each name goes in at the
            // front.
            if (item.blocksRaycasts && item.graphic->RaycastTarget() && !masked && item.graphic->Raycast(centre))
                drawn.insert(drawn.begin(), item.graphic->GetSceneObject().Name());
        }
        std::vector<std::string> hits;
        for (const RaycastResult& r : UiRenderer::RaycastAll(centre)) hits.push_back(r.object.Get()->Name());
        // Compares the whole stack, which catches a wrong order or a stale entry below the topmost
        // hit.
        EXPECT_EQ(hits, drawn) << c.change;
    }
}

TEST_F(UiRenderTest, TheHitTestListIsWalkedAgainOnlyAfterTheUiChanged) {
    auto* canvas = MakeCanvas("Canvas");
    auto* image = MakeImage("Image", canvas, {0, 0}, {100, 100});
    const Vec2 centre{540, 960};
    EXPECT_TRUE(UiRenderer::Raycast(centre).IsValid());
    // Read after the first raycast, so the build that raycast needed is not counted.
    const long builds = UiRenderer::HitListBuilds();
    // Poses and colours are read at each hit.
    image->GetRectTransform()->SetAnchoredPosition({300, 0});
    image->SetColor(Color::Red());
    // The image now covers x 790..890: the centre misses and 840 hits, although the list was not
    // rebuilt.
    EXPECT_FALSE(UiRenderer::Raycast(centre).IsValid());
    EXPECT_TRUE(UiRenderer::Raycast({840, 960}).IsValid());
    // Moving and recolouring must not cost a new walk, or animated UI would rebuild the list for
    // each raycast.
    EXPECT_EQ(UiRenderer::HitListBuilds(), builds);
    // A change of what is there is walked once, then kept.
    image->GetSceneObject().SetActive(false);
    EXPECT_FALSE(UiRenderer::Raycast({840, 960}).IsValid());
    // The second raycast after the change is there for the count: a list thrown away each time
    // would give builds + 2.
    EXPECT_FALSE(UiRenderer::Raycast({840, 960}).IsValid());
    EXPECT_EQ(UiRenderer::HitListBuilds(), builds + 1);
}

}  // namespace
