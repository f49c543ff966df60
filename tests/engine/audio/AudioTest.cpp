// The audio layer on SDL_mixer's dummy driver: clips go through the mixer, the global volume
// reaches the mixer's master volume, and what was played is kept with its volume.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/assets/AssetDatabase.h"
#include "engine/audio/Audio.h"
#include "engine/platform/Log.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

using Engine::Audio;

namespace {

class AudioTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::AssetDatabase::SetRoot(TW_ASSETS_DIR);
        // The volume is static and survives from test to test, so it is set to a known value
        // before the mixer opens and takes it over.
        Audio::SetVolume(1);
        // A fatal failure in SetUp keeps the test body from running without a mixer.
        ASSERT_TRUE(Audio::Open("dummy"));
        Audio::ClearHistory();
    }
    void TearDown() override {
        Audio::Close();
        Audio::SetVolume(1);
        EngineTest::TearDown();
    }
};

TEST_F(AudioTest, OpensOnTheDummyDriverAndPlaysEveryShippedEffect) {
    EXPECT_EQ(Audio::DriverName(), "dummy");
    for (const char* clip : {"Sounds/RopeDraw", "Sounds/RopeTie", "Sounds/Cut", "Sounds/HardHit", "Sounds/Spike",
                             "Sounds/BarrelBlast", "Sounds/Coins", "Sounds/Win", "Sounds/Loss", "Sounds/ButtonPress"}) {
        SCOPED_TRACE(clip);
        EXPECT_TRUE(Audio::PlayOneShot(clip));
        EXPECT_FLOAT_EQ(Audio::LastVolumeOf(clip), 1.0f);
    }
    EXPECT_EQ(Audio::History().size(), 10u);
    // Only a lower bound, since short clips may already have ended by now.
    EXPECT_GE(Audio::PlayingChannels(), 1);
}

TEST_F(AudioTest, GlobalVolumeReachesTheMixerAndScalesWhatIsPlayed) {
    // Values outside 0 to 1 are clamped and NaN counts as silence. The mixer's scale ends at 128,
    // so 0.5 gives 64.
    struct Case {
        float set, stored;
        int master;
    } cases[] = {{1, 1, Audio::MaxMixerVolume}, {0, 0, 0}, {0.5f, 0.5f, 64}, {2, 1, Audio::MaxMixerVolume}, {-1, 0, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        Audio::SetVolume(c.set);
        EXPECT_FLOAT_EQ(Audio::Volume(), c.stored);
        EXPECT_EQ(Audio::MixerMasterVolume(), c.master);
        ASSERT_TRUE(Audio::PlayOneShot("Sounds/Cut", 0.5f));
        // The recorded volume is the stored global one times the clip's own: 0.5 * 0.5 = 0.25, and
        // for a setting of 2, clamped to 1, it is 0.5.
        EXPECT_FLOAT_EQ(Audio::LastVolumeOf("Sounds/Cut"), c.stored * 0.5f);
    }
}

TEST_F(AudioTest, VolumeSetWhileClosedAppliesWhenTheMixerOpens) {
    Audio::Close();
    // -1 stands for no open mixer, which keeps it apart from a real master volume of 0.
    EXPECT_EQ(Audio::MixerMasterVolume(), -1);
    EXPECT_FALSE(Audio::PlayOneShot("Sounds/Cut"));
    Audio::SetVolume(0);
    ASSERT_TRUE(Audio::Open("dummy"));
    EXPECT_EQ(Audio::MixerMasterVolume(), 0);
    // Silence is not a refusal: the clip still plays and is recorded, with volume 0.
    EXPECT_TRUE(Audio::PlayOneShot("Sounds/Win"));
    EXPECT_FLOAT_EQ(Audio::LastVolumeOf("Sounds/Win"), 0.0f);
}

TEST_F(AudioTest, AMissingClipIsRefusedWithOneWarningAndNothingElseChanges) {
    Engine::LogCapture log;
    EXPECT_FALSE(Audio::PlayOneShot("Sounds/NoSuchSound"));
    // The second request is refused as well, but without another warning.
    EXPECT_FALSE(Audio::PlayOneShot("Sounds/NoSuchSound"));
    EXPECT_EQ(log.Count(Engine::LogChannel::Warning), 1u);
    EXPECT_TRUE(log.Contains("Sounds/NoSuchSound"));
    EXPECT_EQ(Audio::PlayCount("Sounds/NoSuchSound"), 0);
    // -1 means never played; 0 would mean played silently.
    EXPECT_FLOAT_EQ(Audio::LastVolumeOf("Sounds/NoSuchSound"), -1.0f);
    EXPECT_TRUE(Audio::PlayOneShot("Sounds/Cut"));
}

TEST_F(AudioTest, AFolderPreloadsEveryClipItHoldsAndWarnsOnceForOneThatIsNoSound) {
    EXPECT_EQ(Audio::PreloadFolder("Sounds"), 10);
    EXPECT_EQ(Audio::LoadedClips(), 10);
    EXPECT_TRUE(Audio::History().empty()) << "loading plays nothing";

    // A folder of its own: two good clips (copies), a broken one and a file that is no clip.
    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Fx");
    for (const char* name : {"A", "B"})
        std::filesystem::copy_file(std::filesystem::path(TW_ASSETS_DIR) / "Sounds/Cut.wav",
                                   dir.Path() / "Fx" / (std::string(name) + ".wav"));
    std::ofstream(dir.Path() / "Fx/Broken.wav") << "not a wave file";
    std::ofstream(dir.Path() / "Fx/Notes.txt") << "ignored";
    // Closing drops the ten clips loaded from the shipped assets, so the later count of 2 covers
    // the new folder alone.
    Audio::Close();
    Engine::AssetDatabase::SetRoot(dir.Path());
    ASSERT_TRUE(Audio::Open("dummy"));
    Engine::LogCapture log;
    EXPECT_EQ(Audio::PreloadFolder("Fx"), 2);
    EXPECT_EQ(Audio::LoadedClips(), 2);
    // The single warning is for Broken.wav; Notes.txt is passed over without one.
    EXPECT_EQ(log.Count(Engine::LogChannel::Warning), 1u);
    EXPECT_TRUE(log.Contains("Fx/Broken"));
    EXPECT_FALSE(Audio::PlayOneShot("Fx/Broken"));
    EXPECT_EQ(log.Count(Engine::LogChannel::Warning), 1u) << "the broken clip is reported once";
    EXPECT_TRUE(Audio::PlayOneShot("Fx/A"));
    EXPECT_EQ(Audio::PreloadFolder("NoSuchFolder"), 0);
    EXPECT_EQ(Audio::PreloadFolder("../Fx"), 0) << "a folder outside the assets is not read";
    // The fixture's TearDown does not restore the root, and the folder's owner goes out of scope
    // with this test.
    Engine::AssetDatabase::SetRoot(TW_ASSETS_DIR);
}

TEST_F(AudioTest, ClipsBeyondTheFreeChannelsAreDroppedNotQueued) {
    int played = 0;
    // 40 is meant to exceed the channels available. Their number is not assumed, so the checks ask
    // only that some clips play and some are refused.
    for (int i = 0; i < 40; ++i) played += Audio::PlayOneShot("Sounds/Win") ? 1 : 0;
    EXPECT_GT(played, 0);
    EXPECT_LT(played, 40);
    // Refused clips leave no trace in the history, so the play count equals the number of
    // successful calls.
    EXPECT_EQ(Audio::PlayCount("Sounds/Win"), played);
}

}  // namespace
