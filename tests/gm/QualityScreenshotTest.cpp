// The quality level seen on screen: the GM controller applies the level the GM service sends,
// the world and UI are drawn at the initial resolution x (level + 8) / 18 and scaled to the
// headless output, so level 1 has visibly less detail than level 10. The two PNGs stay in the
// build's test-tmp/quality folder to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "gm/ZorGmController.h"
#include "gm/ZorGmLiveTune.h"
#include "tests/gm/GmTestFixture.h"
#include "tests/support/HeadlessScreen.h"

namespace ZorbetGM {
namespace {

// High-frequency content: a blurred edge spreads one large step over several small ones, which
// lowers the squared differences between neighbours and the number of sharp steps.
struct Detail {
    double edgeEnergy = 0;  // mean squared difference between neighbouring pixels (RGB summed)
    long sharpSteps = 0;    // neighbour pairs differing by more than kSharp (RGB summed)
};
constexpr int kSharp = 120;

int Step(TestSupport::Rgb a, TestSupport::Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

Detail Measure(const TestSupport::Png& png) {
    Detail d;
    double sum = 0;
    long n = 0;
    for (int y = 0; y + 1 < png.H(); ++y) {
        for (int x = 0; x + 1 < png.W(); ++x) {
            const auto p = png.At(x, y);
            for (int s : {Step(p, png.At(x + 1, y)), Step(p, png.At(x, y + 1))}) {
                sum += static_cast<double>(s) * s;
                d.sharpSteps += s > kSharp;
                ++n;
            }
        }
    }
    d.edgeEnergy = sum / static_cast<double>(n);
    return d;
}

class QualityScreenshotTest : public GmTest::GmFixture {};

TEST_F(QualityScreenshotTest, LevelOneIsDrawnSmallerAndShowsLessDetailThanLevelTen) {
    Detail detail[2];
    const int levels[2] = {1, 10};
    for (int i = 0; i < 2; ++i) {
        const int level = levels[i];
        SCOPED_TRACE(level);
        Engine::PreferencesStore::Main().DeleteAll();
        StartServer(GmTest::ServerConfig({{"gameSettings", {{"trackProgress", true}, {"liveTuneEnabled", true}}},
                                          {"qualitySetting", level}}));
        std::string error;
        auto window = TestSupport::OpenHeadless(&error);
        ASSERT_TRUE(window) << error;
        Engine::AssetDatabase::LoadScene("Scenes/Showcase");
        ZorGmControllerBase::UseGmSettings(Settings());
        Engine::SceneObject::Create("GM")->AddComponent<ZorbetGames::ZorGmController>();
        std::vector<int> applied;
        auto sub = ZorGm::LiveTune()->QualitySettingsApplied().Listen([&](int l) { applied.push_back(l); });
        ASSERT_TRUE(PumpUntil([&] { return !applied.empty(); }));
        Frames(30);
        EXPECT_EQ(applied, std::vector<int>{level});

        // The render target is the initial output scaled by the level; the output stays.
        const int expectW = static_cast<int>(std::nearbyint(540.0 * (level + 8) / 18.0));
        const int expectH = static_cast<int>(std::nearbyint(960.0 * (level + 8) / 18.0));
        EXPECT_EQ(window->RenderWidth(), expectW);
        EXPECT_EQ(window->RenderHeight(), expectH);
        EXPECT_EQ(Engine::Screen::PixelWidth(), expectW);
        EXPECT_EQ(window->RendersScaled(), level != 10);
        EXPECT_EQ(window->PixelWidth(), 540);

        const auto path = TestSupport::ShotFolder("quality") / ("quality-" + std::to_string(level) + ".png");
        TestSupport::Png png = TestSupport::Shoot(*window, path.string());
        ASSERT_TRUE(png.Ok()) << png.Error();
        EXPECT_EQ(png.W(), 540);
        EXPECT_EQ(png.H(), 960);
        detail[i] = Measure(png);
        sub.Reset();
        Engine::HttpClient::WaitForTransfers(12);
        _server->Stop();
        _server.reset();
        std::filesystem::remove_all(_dir.File("server"));
        Restart();
        window.reset();
    }
    // Half the pixels in each direction, scaled up with filtering: every edge is softer.
    std::printf("edge energy: level 1 %.1f, level 10 %.1f; sharp steps: level 1 %ld, level 10 %ld\n",
                detail[0].edgeEnergy, detail[1].edgeEnergy, detail[0].sharpSteps, detail[1].sharpSteps);
    EXPECT_LT(detail[0].edgeEnergy, 0.8 * detail[1].edgeEnergy);
    EXPECT_LT(detail[0].sharpSteps, 0.8 * detail[1].sharpSteps);
}

}  // namespace
}  // namespace ZorbetGM
