// The showcase scene drawn headless: the screenshot has the sky, the UI's filled bar and text
// where the scene puts them, and the PNG reads back.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/AssetDatabase.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Window.h"
#include "tests/support/EngineTest.h"
#include "tests/support/HeadlessScreen.h"
#include "tests/support/TempDir.h"

using namespace Engine;

namespace {

using TestSupport::Describe;
using TestSupport::Hex;
using TestSupport::Near;
using TestSupport::Png;
using TestSupport::Rgb;

class ShowcaseTest : public TestSupport::EngineTest {};

TEST_F(ShowcaseTest, HeadlessScreenshotShowsSkyFilledImageAndText) {
    std::string error;
    auto window = TestSupport::OpenHeadless(&error);
    ASSERT_TRUE(window) << error;
    ASSERT_EQ(window->PixelWidth(), 540);
    ASSERT_EQ(window->PixelHeight(), 960);

    AssetDatabase::LoadScene("Scenes/Showcase");
    Frames(30);
    EXPECT_EQ(window->FramesRendered(), 30);
    EXPECT_GE(RenderPipeline::Main().LastWorldRendererCount(), 18);

    TestSupport::TempDir dir;
    Png png = TestSupport::Shoot(*window, dir.File("shots/showcase.png"));
    ASSERT_TRUE(png.Ok()) << png.Error();
    ASSERT_EQ(png.W(), 540);
    ASSERT_EQ(png.H(), 960);

    // Sky: the gradient's top colour along the top edge, its bottom colour along the bottom edge
    // (a confetti piece may cover a sample, so most samples must match).
    const Rgb skyTop = Hex(0x3d8ff0), skyBottom = Hex(0xcdeeff);
    int top = 0, bottom = 0;
    for (int x : {4, 60, 120, 420, 480, 535}) {
        top += Near(png.At(x, 1), skyTop, 4);
        bottom += Near(png.At(x, 958), skyBottom, 4);
    }
    EXPECT_GE(top, 5) << "top-left pixel " << Describe(png.At(4, 1));
    EXPECT_GE(bottom, 5) << "bottom-left pixel " << Describe(png.At(4, 958));

    // The world: the blue figure's torso below its head, at (0.4, 0.5) in the world.
    EXPECT_TRUE(Near(png.At(270 + 33, 480 - 42), Hex(0x2f7df6), 12)) << Describe(png.At(303, 438));

#ifdef TW_HAVE_UI
    // The progress bar: 820x70 logical at 90 above the bottom, filled to one half from the left.
    const int barY = (1920 - 90) / 2;
    EXPECT_TRUE(Near(png.At(170, barY), Hex(0xff4d6d), 6)) << "filled part " << Describe(png.At(170, barY));
    EXPECT_TRUE(Near(png.At(370, barY), Hex(0x1d2b4c), 6)) << "unfilled part " << Describe(png.At(370, barY));

    // The title: yellow bold text inside the dark panel at the top.
    int yellow = 0, panel = 0;
    for (int y = 40; y < 130; ++y)
        for (int x = 60; x < 480; ++x) {
            Rgb c = png.At(x, y);
            yellow += Near(c, Hex(0xffd23f), 10);
            panel += c.r < 80 && c.g < 90 && c.b < 140;
        }
    EXPECT_GT(yellow, 800) << "text pixels";
    EXPECT_GT(panel, 3000) << "panel pixels";
#endif
}

TEST_F(ShowcaseTest, ScreenshotToAnUnwritablePlaceFailsWithAnError) {
    auto window = TestSupport::OpenHeadless(nullptr, 108, 192);
    ASSERT_TRUE(window);
    Frames(1);
    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "taken.png");  // a folder where the file should go
    LogCapture log;
    EXPECT_FALSE(window->SaveScreenshot(dir.File("taken.png")));
    EXPECT_TRUE(log.Contains(LogChannel::Error, "taken.png"));
}

TEST_F(ShowcaseTest, LetterboxKeepsThePortraitScreenCentred) {
    WindowOptions options;
    options.headless = true;
    options.width = 1000;  // wider than 9:16
    options.height = 960;
    auto window = Window::Create(options);
    ASSERT_TRUE(window);
    SdlPainter& p = window->GetPainter();
    EXPECT_FLOAT_EQ(p.Scale(), 0.5f);
    EXPECT_EQ(p.Viewport().x, (1000 - 540) / 2);
    EXPECT_EQ(p.Viewport().w, 540);
    Vec2 logical = window->WindowToLogical({230 + 270, 480});
    EXPECT_NEAR(logical.x, 540, 1e-3f);
    EXPECT_NEAR(logical.y, 960, 1e-3f);
    // A second window cannot be opened while one exists.
    std::string error;
    EXPECT_FALSE(Window::Create(options, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
