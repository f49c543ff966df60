// The cached bottom layer of the world picture on the headless SDL target: a frame drawn from the
// layer has exactly the pixels of the same frame drawn directly, the layer is drawn again only
// when what it shows changes, and scenery that comes after something moving stays out of it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/render/BlockRenderer.h"
#include "engine/render/Camera.h"
#include "engine/render/PaintRecorder.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RingRenderer.h"
#include "engine/render/SkyGradientRenderer.h"
#include "engine/render/SpikesRenderer.h"
#include "engine/render/StaticLayerCache.h"
#include "engine/render/Window.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

namespace {

class StaticLayerTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WindowOptions o;
        o.headless = true;
        window = Window::Create(o);
        ASSERT_TRUE(window);
        painter = &window->GetPainter();
    }
    void TearDown() override {
        window.reset();
        EngineTest::TearDown();
    }
    // Every output pixel of the frame drawn by `draw`, which starts on a screen of stale red.
    std::vector<std::uint32_t> Frame(const std::function<void(Painter&)>& draw) {
        painter->BeginFrame();
        painter->FillRect({0, 0, 1080, 1920}, Color::Red());
        draw(*painter);
        painter->EndFrame();
        int w = 0, h = 0;
        SDL_GetRendererOutputSize(window->Renderer(), &w, &h);
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        SDL_RenderReadPixels(window->Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), w * 4);
        return pixels;
    }
    std::unique_ptr<Window> window;
    SdlPainter* painter = nullptr;
};

// Scenery of every kind of call the static renderers make, shifted by `dx`.
void Scenery(Painter& p, float dx) {
    p.FillVerticalGradient({0, 0, 1080, 1920}, Color{0.3f, 0.6f, 1, 1}, Color{0.9f, 0.95f, 1, 1});
    p.FillRoundedRect({100 + dx, 1400, 700, 200}, 30, Color{0.4f, 0.8f, 0.4f, 1});
    p.FillConvex({{300 + dx, 1400}, {340 + dx, 1300}, {380 + dx, 1400}}, Color{0.6f, 0.6f, 0.7f, 1});
    p.FillCircle({800 + dx, 400}, 90, Color{1, 1, 0.6f, 0.7f});
    p.Polyline({{100 + dx, 900}, {500 + dx, 1000}, {900 + dx, 880}}, 24, {Color::White()});
}

TEST_F(StaticLayerTest, CopiedLayerMatchesDirectDrawingAndRedrawsOnlyWhenTheSceneryChanges) {
    StaticLayerCache cache;
    auto scenery = [](float dx) { return [dx](Painter& p) { Scenery(p, dx); }; };
    const auto direct = Frame(scenery(0));
    const auto first = Frame([&](Painter& p) { cache.Draw(p, scenery(0)); });
    EXPECT_EQ(cache.Redraws(), 1);
    EXPECT_EQ(cache.Copies(), 0);
    EXPECT_TRUE(first == direct) << "drawn into the layer and copied in";
    const auto second = Frame([&](Painter& p) { cache.Draw(p, scenery(0)); });
    EXPECT_EQ(cache.Redraws(), 1);
    EXPECT_EQ(cache.Copies(), 1);
    EXPECT_TRUE(second == direct) << "copied from the layer over a stale screen";

    const auto movedDirect = Frame(scenery(40));
    const auto moved = Frame([&](Painter& p) { cache.Draw(p, scenery(40)); });
    EXPECT_EQ(cache.Redraws(), 2) << "a changed picture is drawn again";
    EXPECT_TRUE(moved == movedDirect);
    EXPECT_FALSE(moved == direct);

    // A new output size holds no layer: drawn again at the new size.
    window->SetPixelSize(360, 640);
    const auto smallDirect = Frame(scenery(40));
    const auto small = Frame([&](Painter& p) { cache.Draw(p, scenery(40)); });
    EXPECT_EQ(cache.Redraws(), 3);
    EXPECT_TRUE(small == smallDirect);
}

TEST_F(StaticLayerTest, RecordingsAreEqualExactlyWhenTheSameCallsAreMade) {
    PaintRecorder a, b;
    a.Begin(*painter);
    b.Begin(*painter);
    Scenery(a, 0);
    Scenery(b, 0);
    EXPECT_TRUE(a.SameAs(b));
    TextStyle style;
    a.DrawText("3 ropes", {10, 10}, style);
    style.bold = false;
    b.DrawText("3 ropes", {10, 10}, style);
    EXPECT_FALSE(a.SameAs(b)) << "a style field differs";
    // Played back into another recorder, a recording is made again byte for byte.
    PaintRecorder copy;
    copy.Begin(*painter);
    a.Replay(copy);
    EXPECT_TRUE(copy.SameAs(a));
    EXPECT_EQ(a.ScreenSize(), painter->ScreenSize());
}

TEST_F(StaticLayerTest, PipelineCachesTheSceneryBeforeTheFirstMovingRenderer) {
    SceneObject* cam = SceneObject::Create("Main Camera");
    cam->SetTag("MainCamera");
    cam->GetTransform().SetPosition({0, 0, -10});
    cam->AddComponent<Camera>();
    SceneObject::Create("Sky")->AddComponent<SkyGradientRenderer>();
    SceneObject* ground = SceneObject::Create("Ground");
    ground->GetTransform().SetPosition({0, -3, 0});
    ground->AddComponent<BlockRenderer>()->SetSize({6, 1});
    SceneObject::Create("Spikes")->AddComponent<SpikesRenderer>();
    auto* ring = SceneObject::Create("Anchor")->AddComponent<RingRenderer>();  // pulses: it moves
    auto& pipeline = RenderPipeline::Main();
    const long redraws = pipeline.StaticLayer().Redraws(), copies = pipeline.StaticLayer().Copies();
    auto frame = [&] {
        painter->BeginFrame();
        pipeline.Render(*painter);
        painter->EndFrame();
    };
    frame();
    frame();
    frame();
    EXPECT_EQ(pipeline.StaticLayer().Redraws() - redraws, 1);
    EXPECT_EQ(pipeline.StaticLayer().Copies() - copies, 2) << "the moving ring is drawn over the copy";
    ground->GetTransform().SetPosition({0.5f, -3, 0});
    frame();
    EXPECT_EQ(pipeline.StaticLayer().Redraws() - redraws, 2) << "the ground moved";
    // A block drawn after the ring (a later sorting order) is not part of the cached bottom.
    ground->GetComponent<BlockRenderer>()->SetSortingOrder(5);
    ring->SetSortingOrder(1);
    frame();
    frame();
    EXPECT_EQ(pipeline.StaticLayer().Redraws() - redraws, 3);
    EXPECT_EQ(pipeline.StaticLayer().Copies() - copies, 3);
}

}  // namespace
