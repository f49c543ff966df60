/*
 * Checks the world renderers and the frame pipeline by the calls they make on a recording painter,
 * so no window is needed. A typical test adds components to the scene, runs frames where time
 * matters, lets the pipeline draw into a new recorder and compares the recorded kinds, colours,
 * sizes and points. Expected screen positions are computed with the fixture's camera instead of
 * being written as pixel numbers. The pipeline, the sky setting and the time scale are reached
 * through static calls, so a test that changes them changes them for whatever runs next until they
 * are put back.
 */
#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSettings.h"
#include "engine/render/RingRenderer.h"
#include "engine/render/RopeRenderer.h"
#include "engine/render/BarrelRenderer.h"
#include "engine/render/BlockRenderer.h"
#include "engine/render/SkyGradientRenderer.h"
#include "engine/render/SpikesRenderer.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/StickFigureRenderer.h"
#include "engine/time/Time.h"
#include "tests/engine/render/RecordingPainter.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using RenderTest::RecordingPainter;

namespace {

// Gives each test a camera at z = -10, so an object with a larger z is farther away and one at z =
// 0 is 10 units off.
class RenderersTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SceneObject* cam = SceneObject::Create("Main Camera");
        cam->SetTag("MainCamera");
        cam->GetTransform().SetPosition({0, 0, -10});
        camera = cam->AddComponent<Camera>();
    }
    // The position is set before the component is added, so a component never sees the object at
    // another place first. The test gets a plain pointer and does not delete it.
    template <typename T>
    T* Make(const char* name, Vec3 at = {}) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform().SetPosition(at);
        return o->AddComponent<T>();
    }
    // Draws the present state into a new painter, so the result holds one frame only. It does not
    // advance time; tests call Frames or Simulate for that.
    RecordingPainter Render() {
        RecordingPainter p;
        RenderPipeline::Main().Render(p);
        return p;
    }
    Camera* camera = nullptr;
};

// Sorting order decides first and depth only breaks ties. The far ring (z 5) comes before the near
// one (z -2), both at order 0, while the front ring is the farthest at z 9 but comes last because
// its order is 1.
TEST_F(RenderersTest, WorldPassOrdersBySortingOrderThenFarToNear) {
    auto* nearRing = Make<RingRenderer>("near", {0, 0, -2});
    auto* farRing = Make<RingRenderer>("far", {0, 0, 5});
    auto* front = Make<RingRenderer>("front", {0, 0, 9});
    front->SetSortingOrder(1);
    nearRing->SetColor(Color::Red());
    farRing->SetColor(Color::Green());
    front->SetColor(Color::Blue());
    // With period 0 the rings send out no waves of their own, so each gives exactly one
    // StrokeCircle and the colour list can be compared whole.
    for (auto* r : {nearRing, farRing, front}) r->SetPulsePeriod(0);
    auto* sky = Make<SkyGradientRenderer>("sky", {0, 0, -5});  // in front of the rings, but sorted first

    RecordingPainter p = Render();
    ASSERT_FALSE(p.calls.empty());
    // An opaque sky drawn first leaves nothing to clear.
    EXPECT_EQ(p.calls.front().kind, "FillVerticalGradient");
    EXPECT_TRUE(p.Of("Clear").empty());
    std::vector<Color> ringOrder;
    for (auto& c : p.Of("StrokeCircle")) ringOrder.push_back(c.color);
    EXPECT_EQ(ringOrder, (std::vector<Color>{Color::Green(), Color::Red(), Color::Blue()}));
    // The three rings and the sky.
    EXPECT_EQ(RenderPipeline::Main().LastWorldRendererCount(), 4);

    // Disabled renderers and inactive objects draw nothing.
    farRing->SetEnabled(false);
    sky->GetSceneObject().SetActive(false);
    p = Render();
    // The near and front rings remain.
    EXPECT_EQ(p.Of("StrokeCircle").size(), 2u);
    EXPECT_TRUE(p.Of("FillVerticalGradient").empty());
    ASSERT_FALSE(p.calls.empty());
    EXPECT_EQ(p.calls.front().kind, "Clear");  // no sky: the camera's background colour
    EXPECT_EQ(p.calls.front().color, camera->BackgroundColor());
}

// A sky material works without any sky object in the scene: the gradient takes the place of the
// clear. The setting is global, so the world reset has to drop it or it would colour later scenes.
TEST_F(RenderersTest, SkyMaterialReplacesTheBackgroundUntilTheWorldResets) {
    auto sky = std::make_shared<SkyMaterial>();
    sky->SetColors(Color::Red(), Color::Blue());
    RenderSettings::SetSkybox(sky);
    RecordingPainter p = Render();
    ASSERT_FALSE(p.calls.empty());
    EXPECT_EQ(p.calls.front().kind, "FillVerticalGradient");
    EXPECT_EQ(p.calls.front().color, Color::Red());
    EXPECT_TRUE(p.Of("Clear").empty());
    World::Reset();
    EXPECT_EQ(RenderSettings::Skybox(), nullptr);
}

// The passes are added as top, low, overlay, mid, so the expected order cannot come from the order
// of adding. The returned handles are held in variables because a pass lasts only as long as its
// handle.
TEST_F(RenderersTest, UiPassesFollowSortingOrderAndOverlaysComeLast) {
    std::vector<std::string> order;
    int topOrder = 10;
    // Captures `topOrder` by reference, so the change further down reaches the pipeline without
    // adding the pass again.
    auto top = RenderPipeline::Main().AddCanvasPass([&] { return topOrder; }, [&](Painter&) { order.push_back("top"); });
    auto low = RenderPipeline::Main().AddCanvasPass([] { return -1; }, [&](Painter&) { order.push_back("low"); });
    auto overlay = RenderPipeline::Main().AddOverlayPass([&](Painter&) { order.push_back("overlay"); });
    auto mid = RenderPipeline::Main().AddCanvasPass([] { return 0; }, [&](Painter&) { order.push_back("mid"); });
    Render();
    EXPECT_EQ(order, (std::vector<std::string>{"low", "mid", "top", "overlay"}));

    // The order is read at drawing time; dropping a handle removes its pass.
    order.clear();
    topOrder = -5;
    mid.Reset();
    Render();
    // Now -5 sorts before -1, and mid is gone with its handle.
    EXPECT_EQ(order, (std::vector<std::string>{"top", "low", "overlay"}));
}

// The outline must come first and be wider: drawn after the fill it would cover it, and at equal
// width it would not show.
TEST_F(RenderersTest, RopeDrawsOutlineUnderFillThroughFedPoints) {
    auto* rope = Make<RopeRenderer>("rope");
    // The callback fills the renderer's own list, which Points() reports afterwards.
    rope->SetPointSource([](std::vector<Vec3>& pts) { pts = {{-1, 1, 0}, {0, 0, 0}, {1, 1, 0}}; });
    RecordingPainter p = Render();
    auto lines = p.Of("Polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].color, rope->OutlineColor());
    EXPECT_EQ(lines[1].color, rope->GetColor());
    EXPECT_GT(lines[0].size, lines[1].size);
    // Smoothed: more points than fed, starting and ending at the projected ends.
    EXPECT_GT(lines[1].points.size(), 3u);
    Vec3 first = camera->WorldToPainterPoint({-1, 1, 0});
    EXPECT_NEAR(lines[1].points.front().x, first.x, 1e-3f);
    EXPECT_NEAR(lines[1].points.front().y, first.y, 1e-3f);
    // Smoothing affects only what is drawn; the fed points stay three.
    EXPECT_EQ(rope->Points().size(), 3u);

    // Fewer than two points: nothing to draw.
    rope->SetPointSource(nullptr);
    rope->SetPoints({{0, 0, 0}});
    EXPECT_TRUE(Render().Of("Polyline").empty());
}

// Limb ends are given relative to a bone, so moving the bone must move the drawn limb. A null bone
// is accepted too, for parts not tied to a separate object.
TEST_F(RenderersTest, StickFigureFollowsItsBonesAndSwapsFaces) {
    auto* fig = Make<StickFigureRenderer>("figure");
    SceneObject* arm = SceneObject::Create("arm", &fig->GetTransform());
    fig->AddLimb(nullptr, {0, 1, 0}, {0, 0, 0});
    fig->AddLimb(&arm->GetTransform(), {0, 0, 0}, {1, 0, 0});
    fig->SetHead(nullptr, {0, 1.5f, 0});
    arm->GetTransform().SetPosition({2, 0, 0});
    RecordingPainter p = Render();
    auto limbs = p.Of("Polyline");
    ASSERT_EQ(limbs.size(), 4u);  // a rim and a fill per limb
    // The arm stands at x = 2 and its limb ends at x = 1 in the arm's own space, so the end is at
    // x = 3 in the world. Index 3 is the last of the four strokes, the fill of this second limb.
    Vec3 armEnd = camera->WorldToPainterPoint({3, 0, 0});
    EXPECT_NEAR(limbs[3].points[1].x, armEnd.x, 1e-3f);
    auto sprites = p.Of("DrawSprite");
    ASSERT_EQ(sprites.size(), 1u);
    // The face shown before SetFace has been called.
    EXPECT_EQ(sprites[0].text, "Sprites/FaceHappy");
    fig->SetFace("Sprites/FaceDead");
    EXPECT_EQ(Render().Of("DrawSprite").at(0).text, "Sprites/FaceDead");
    fig->SetFace("");
    EXPECT_TRUE(Render().Of("DrawSprite").empty());
}

TEST_F(RenderersTest, StickFigureFaceIsDrawnAtItsFaceObjectsScale) {
    auto* fig = Make<StickFigureRenderer>("figure");
    fig->SetHead(nullptr, {0, 1.5f, 0});
    auto width = [](const RenderTest::DrawCall& c) { return c.points[1].x - c.points[0].x; };
    auto height = [](const RenderTest::DrawCall& c) { return c.points[1].y - c.points[0].y; };
    auto centre = [](const RenderTest::DrawCall& c) { return (c.points[0] + c.points[1]) * 0.5f; };
    // Taken before a face object exists, as the measure for the scaled faces below.
    const auto plain = Render().Of("DrawSprite").at(0);

    SceneObject* face = SceneObject::Create("Happy", &fig->GetTransform());
    fig->SetFace("Sprites/FaceHappy", &face->GetTransform());
    EXPECT_EQ(fig->FaceObject(), &face->GetTransform());
    face->GetTransform().SetLocalScale({1.25f, 0.8f, 1});  // mid-punch
    auto punched = Render().Of("DrawSprite").at(0);
    // The two factors differ so that swapped axes or one uniform scale would fail: the width grows
    // by a quarter and the height shrinks by a fifth.
    EXPECT_NEAR(width(punched), width(plain) * 1.25f, 1e-3f);
    EXPECT_NEAR(height(punched), height(plain) * 0.8f, 1e-3f);
    EXPECT_NEAR(centre(punched).x, centre(plain).x, 1e-3f) << "scaled about the head's centre";
    EXPECT_NEAR(centre(punched).y, centre(plain).y, 1e-3f);

    face->GetTransform().SetLocalScale({0, 0, 1});
    EXPECT_TRUE(Render().Of("DrawSprite").empty()) << "scaled to nothing";
    // The figure was given this transform, so it has to cope with the object's end and go back to
    // the plain size.
    World::DestroyImmediate(face);
    EXPECT_NEAR(width(Render().Of("DrawSprite").at(0)), width(plain), 1e-3f) << "a face object gone: plain size";
}

TEST_F(RenderersTest, WorldSpriteIsCentredOnItsObjectAtItsWorldSize) {
    auto* sprite = Make<SpriteRenderer>("coin", {1, 2, 0});
    sprite->SetSize({0.5f, 0.5f});
    // A renderer without an image is skipped, not drawn as an empty box.
    EXPECT_TRUE(Render().Of("DrawSprite").empty());  // no image yet
    sprite->SetSpritePath("Sprites/Coin");
    auto draws = Render().Of("DrawSprite");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].text, "Sprites/Coin");
    Vec3 c = camera->WorldToPainterPoint({1, 2, 0});
    Vec2 mid = (draws[0].points[0] + draws[0].points[1]) * 0.5f;
    EXPECT_NEAR(mid.x, c.x, 1e-3f);
    EXPECT_NEAR(mid.y, c.y, 1e-3f);
    // The recording painter rasterizes 64x64 whatever is asked, at one pixel per unit.
    EXPECT_NEAR(draws[0].points[1].x - draws[0].points[0].x, 64, 1e-3f);
}

TEST_F(RenderersTest, DashedLineSplitsIntoDashesAndIgnoresBadIndices) {
    auto* line = Make<LineRenderer>("line");
    line->SetPositionCount(2);
    line->SetPosition(0, {-2, 0, 0});
    line->SetPosition(1, {2, 0, 0});
    // Index 5 is outside the two positions: the write must neither grow the line nor be stored,
    // and reading it gives a zero vector.
    line->SetPosition(5, {9, 9, 9});
    EXPECT_EQ(line->PositionCount(), 2);
    EXPECT_EQ(line->GetPosition(5), Vec3{});
    EXPECT_EQ(Render().Of("Polyline").size(), 1u);
    // 4 units at 10 units away is about 665 logical pixels: 665 / (40 + 20) -> 12 dashes.
    line->SetDashes(40, 20);
    auto dashes = Render().Of("Polyline");
    float length = camera->PixelsPerUnitAt(10) * 4;
    // Rounded up because each 60 pixel step begins with a dash: eleven steps cover 660 of about
    // 665 pixels, and the last 5 still make a short twelfth dash. The first dash has the full 40.
    EXPECT_EQ(static_cast<int>(dashes.size()), static_cast<int>(std::ceil(length / 60)));
    EXPECT_NEAR(Vec2::Distance(dashes[0].points.front(), dashes[0].points.back()), 40, 1e-2f);
}

TEST_F(RenderersTest, TrailKeepsTheLastSecondsWhileEmitting) {
    auto* trail = Make<TrailRenderer>("trail");
    trail->SetTrailTime(0.5f);
    // Runs for 1.5 s, three times the trail time, so old points must have been dropped by the end.
    for (int i = 0; i < 30; ++i) {
        trail->GetTransform().SetPosition({i * 0.1f, 0, 0});
        Frames(1, 0.05);
    }
    // 0.5 s of 0.05 s frames: the newest point plus ten older ones at most.
    EXPECT_GE(trail->PointCount(), 10);
    // 0.5 / 0.05 gives ten older points, eleven with the newest. The lower bound of ten leaves
    // room for rounding when a point is just reaching the age limit.
    EXPECT_LE(trail->PointCount(), 11);
    EXPECT_FALSE(Render().Of("Geometry").empty());
    trail->SetEmitting(false);
    // 0.6 s without new points is longer than the 0.5 s trail time, so the last point has expired
    // too.
    Frames(12, 0.05);
    EXPECT_EQ(trail->PointCount(), 0);
    EXPECT_TRUE(Render().Of("Geometry").empty());
}

TEST_F(RenderersTest, RingPulsesGrowAndExpireWithScaledTime) {
    auto* ring = Make<RingRenderer>("ring");
    // Turns off the automatic waves, leaving the single one started by hand to be counted.
    ring->SetPulsePeriod(0);
    ring->Pulse();
    Frames(1);
    EXPECT_EQ(ring->ActivePulses(), 1);
    auto strokes = Render().Of("StrokeCircle");
    ASSERT_EQ(strokes.size(), 2u);  // the wave, then the ring
    // The recorded size is the radius here, so the wave is already wider than the ring after one
    // frame.
    EXPECT_GT(strokes[0].size, strokes[1].size);
    Time::SetTimeScale(0);
    // Twice the frames that are enough below to end the wave, so one that ignored the time scale
    // would be gone.
    Frames(120);
    EXPECT_EQ(ring->ActivePulses(), 1);  // frozen with the game
    Time::SetTimeScale(1);
    Frames(60);
    EXPECT_EQ(ring->ActivePulses(), 0);
}

TEST_F(RenderersTest, ParticleEffectsPlayStopAndClear) {
    struct Case {
        ParticleEffect::Kind kind;
        int count;
        int expected;  // particles right after Play
    };
    // Only Blast makes more particles than its count: 12 sparks, 1 flash and 12 / 3 = 4 puffs of
    // smoke, 17 in all.
    const Case cases[] = {
        {ParticleEffect::Kind::Burst, 10, 10},
        {ParticleEffect::Kind::Confetti, 25, 25},
        {ParticleEffect::Kind::Sparks, 8, 8},
        {ParticleEffect::Kind::Blast, 12, 12 + 1 + 4},  // sparks, one flash, a third as much smoke
    };
    for (const Case& c : cases) {
        auto* fx = Make<ParticleEffect>("fx", {0, 2, 0});
        fx->SetKind(c.kind);
        fx->SetCount(c.count);
        fx->Play();
        EXPECT_TRUE(fx->IsPlaying());
        EXPECT_EQ(fx->ParticleCount(), c.expected);
        // Advances this effect alone by hand, without running frames for the whole scene.
        fx->Simulate(0.1f);
        EXPECT_FALSE(Render().calls.empty());
        fx->Stop();
        // Stop ends the effect but particles already out live on; 10 s is enough for them to run
        // out. Clear, by contrast, removes them at once.
        fx->Simulate(10);
        EXPECT_FALSE(fx->IsAlive()) << static_cast<int>(c.kind);
        fx->Play();
        fx->Clear();
        EXPECT_EQ(fx->ParticleCount(), 0);
        // Without this, the next case's frame would also contain this effect, and its check for
        // drawn calls could pass on the wrong particles.
        World::DestroyImmediate(&fx->GetSceneObject());
    }
}

TEST_F(RenderersTest, ConfettiFallsAndLoopsStepByScaledTime) {
    auto* fx = Make<ParticleEffect>("confetti", {0, 0, 0});
    fx->SetKind(ParticleEffect::Kind::Confetti);
    fx->SetCount(20);
    fx->SetLoop(true);
    fx->Play();
    float startY = 0;
    for (auto& p : fx->Particles()) startY += p.position.y;
    Frames(60);  // one second
    float endY = 0;
    for (auto& p : fx->Particles()) endY += p.position.y;
    // Compares average heights, since single pieces may start in different directions. The start
    // sum is divided by the 20 pieces set above, the end sum by those alive now, and the mean must
    // have dropped by more than half a unit.
    EXPECT_LT(endY / fx->ParticleCount(), startY / 20 - 0.5f);
    // A looping single burst starts over once its particles have lived their time.
    Frames(60);
    EXPECT_TRUE(fx->IsPlaying());
    EXPECT_GT(fx->ParticleCount(), 0);
    // Time scale 0 freezes it.
    auto before = fx->Particles();
    Time::SetTimeScale(0);
    Frames(30);
    // Must hold before index 0 is read from both lists.
    ASSERT_EQ(fx->Particles().size(), before.size());
    EXPECT_EQ(fx->Particles()[0].position, before[0].position);
    // The scale is global, so it is put back to 1.
    Time::SetTimeScale(1);
}

}  // namespace
