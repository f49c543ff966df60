// The quality level seen on screen: the GM controller applies the level the GM service sends,
// the world and UI are drawn at the initial resolution x (level + 8) / 18 and scaled to the
// headless output, so level 1 has visibly less detail than level 10. The two PNGs stay in the
// build's test-tmp/quality folder to be looked at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <set>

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

// Detail finer than two output pixels: within each aligned 2x2 block, the squared deviation of
// the pixels from the block's mean (RGB summed, averaged over the blocks). A picture drawn at
// half the size and scaled up has next to none; one drawn at full size has it on every edge,
// rim and letter. Distinct colours count the anti-aliased shades the full size adds.
struct Detail {
    double fineEnergy = 0;
    std::size_t colours = 0;
};

Detail Measure(const TestSupport::Png& png) {
    Detail d;
    std::set<std::uint32_t> colours;
    double sum = 0;
    long blocks = 0;
    for (int y = 0; y + 1 < png.H(); y += 2) {
        for (int x = 0; x + 1 < png.W(); x += 2) {
            const TestSupport::Rgb p[4] = {png.At(x, y), png.At(x + 1, y), png.At(x, y + 1), png.At(x + 1, y + 1)};
            double mr = 0, mg = 0, mb = 0;
            for (const auto& c : p) {
                mr += c.r / 4.0;
                mg += c.g / 4.0;
                mb += c.b / 4.0;
                colours.insert((std::uint32_t(c.r) << 16) | (std::uint32_t(c.g) << 8) | std::uint32_t(c.b));
            }
            for (const auto& c : p) sum += (c.r - mr) * (c.r - mr) + (c.g - mg) * (c.g - mg) + (c.b - mb) * (c.b - mb);
            ++blocks;
        }
    }
    d.fineEnergy = sum / static_cast<double>(blocks);
    d.colours = colours.size();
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
    // Half the pixels in each direction: the fine detail is gone and fewer shades are left.
    std::printf("fine detail energy: level 1 %.1f, level 10 %.1f; colours: level 1 %zu, level 10 %zu\n",
                detail[0].fineEnergy, detail[1].fineEnergy, detail[0].colours, detail[1].colours);
    EXPECT_LT(detail[0].fineEnergy, 0.5 * detail[1].fineEnergy);
    EXPECT_LT(detail[0].colours, detail[1].colours);
}

}  // namespace
}  // namespace ZorbetGM
