// The live quality tuner: the sampler's outlier rule, where the level comes from at start-up
// (stored, the service, a quick measurement), the step search of snapshots with its loop
// detection, and the final choice: stored, reported once to the local GM service's
// "performance" endpoint over HTTPS, and applied directly at the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/render/Screen.h"
#include "foundation/Json.h"
#include "gm/ZorGmFpsSampler.h"
#include "gm/ZorGmLiveTune.h"
#include "tests/gm/GmTestFixture.h"

namespace ZorbetGM {
namespace {

TEST(ZorGmFpsSamplerTest, AverageLeavesOutValuesBeyondOneDeviation) {
    struct Case {
        std::vector<float> samples;
        float average;
        std::vector<float> kept;
    };
    const Case cases[] = {
        {{58, 60, 61, 10}, 59.6666667f, {58, 60, 61}},        // mean 47.25, deviation ~21.53
        {{60, 60, 60}, 60, {60, 60, 60}},                     // no spread: all kept
        {{30, 90}, 60, {30, 90}},                             // both exactly one deviation away
        {{50, 52, 54, 56, 200}, 53, {50, 52, 54, 56}},        // one long-frame spike
        {{5, 59, 60, 61, 120}, 60, {59, 60, 61}},             // spikes on both sides
        {{42}, 42, {42}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.samples));
        EXPECT_NEAR(ZorGmFpsSampler::FilteredAverage(c.samples), c.average, 1e-4);
        EXPECT_EQ(ZorGmFpsSampler::SkipOutliers(c.samples, 1.0, [](float v) { return v; }), c.kept);
    }
}

TEST(ZorGmFpsSamplerTest, DeviationIsThePopulationOneAndAnEmptySequenceHasNoMean) {
    const std::vector<std::pair<std::string, double>> rows = {{"a", 2}, {"b", 4}, {"c", 4}, {"d", 4},
                                                              {"e", 5}, {"f", 5}, {"g", 7}, {"h", 9}};
    auto value = [](const std::pair<std::string, double>& r) { return r.second; };
    EXPECT_DOUBLE_EQ(ZorGmFpsSampler::StandardDeviation(rows, value), 2.0);
    // Generic over the element: the rows themselves come back, in order.
    const auto kept = ZorGmFpsSampler::SkipOutliers(rows, 1.0, value);
    std::string names;
    for (const auto& r : kept) names += r.first;
    EXPECT_EQ(names, "bcdefg");
    EXPECT_DOUBLE_EQ(ZorGmFpsSampler::StandardDeviation(std::vector<float>{}, [](float v) { return v; }), 0.0);
    EXPECT_THROW(ZorGmFpsSampler::SkipOutliers(std::vector<float>{}, 1.0, [](float v) { return v; }),
                 std::invalid_argument);
}

class FpsSamplerFramesTest : public TestSupport::EngineTest {};

TEST_F(FpsSamplerFramesTest, SamplesFollowTheFrameLoopAndALongFrameIsLeftOut) {
    ZorGmFpsSampler sampler;
    std::vector<float> results;
    sampler.TakeSample(10, 10, [&](float average) { results.push_back(average); });
    RunFor(0.55, 1.0 / 32);
    Frames(1, 0.25);  // one hitch: 4 frames a second
    RunFor(0.6, 1.0 / 32);
    ASSERT_EQ(results.size(), 1u);
    ASSERT_EQ(sampler.Samples().size(), 10u);
    EXPECT_EQ(std::count(sampler.Samples().begin(), sampler.Samples().end(), 4.0f), 1);
    EXPECT_FLOAT_EQ(results[0], 32.0f);
    // Refused: a count of none.
    sampler.TakeSample(0, 10, [&](float average) { results.push_back(average); });
    RunFor(1, 1.0 / 32);
    EXPECT_EQ(results.size(), 1u);
}

TEST(ZorGmLiveTuneTest, ServerLevelIsReadAsAnIntegerOrRefused) {
    using ZorbetUtils::JsonValue;
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"7", 7}, {"\"7\"", 7}, {"\"-1\"", -1}, {"3.0", 3}, {"\"abc\"", std::nullopt}, {"\"7x\"", std::nullopt},
        {"\"\"", std::nullopt}, {"3.5", std::nullopt}, {"true", std::nullopt}, {"null", std::nullopt},
        {"99999999999", std::nullopt}};
    for (const auto& [json, expected] : cases) {
        const auto parsed = ZorbetUtils::Json::Deserialize("{\"q\":" + json + "}");
        ASSERT_TRUE(parsed.IsDict()) << json;
        EXPECT_EQ(ZorGmLiveTune::ParseQualitySetting(parsed.AsDict().at("q")), expected) << json;
    }
}

using Fields = std::vector<std::pair<std::string, std::string>>;

class LiveTuneTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        ZorbetLog::ZorLog::IsDebugModeOn = true;
    }
    void TearDown() override {
        // The subscriptions go before the tuner they listen to.
        _appliedSub.Reset();
        _completedSub.Reset();
        GmFixture::TearDown();
    }
    // The process ends; with `fresh`, the service also forgets what it received.
    void EndRun(bool fresh) {
        _appliedSub.Reset();
        _completedSub.Reset();
        if (fresh && _server) {
            Engine::HttpClient::WaitForTransfers(12);
            _server->Stop();
            _server.reset();
            std::filesystem::remove_all(_dir.File("server"));
        }
        Restart();
    }

    static DevServer::DevServerConfig Config(bool liveTuneEnabled, std::optional<int> qualitySetting) {
        nlohmann::json extra = {{"gameSettings", {{"trackProgress", true}, {"liveTuneEnabled", liveTuneEnabled}}}};
        if (qualitySetting) extra["qualitySetting"] = *qualitySetting;
        return GmTest::ServerConfig(extra);
    }

    // The client, initialized, with the tuner's events recorded.
    void Start() {
        StartClient();
        _applied.clear();
        _completed.clear();
        _appliedSub = ZorGm::LiveTune()->QualitySettingsApplied().Listen([this](int l) { _applied.push_back(l); });
        _completedSub = ZorGm::LiveTune()->TuningCompleted().Listen(
            [this](int l, int fps, LiveTuneSource s) { _completed.emplace_back(l, fps, s); });
        ASSERT_TRUE(PumpUntilInitialized());
    }
    static ZorGmLiveTune& Tune() { return *ZorGm::LiveTune(); }

    // Frames at `fps` (real and scaled time) for `seconds`.
    void PlayAt(double fps, double seconds) { RunFor(seconds, 1.0 / fps); }
    // A snapshot measured while the game runs at `fps`, then applied.
    void SnapshotAt(double fps) {
        Tune().TakeSnapshot(1);
        PlayAt(fps, 1.6);
        ASSERT_TRUE(Tune().IsWaitingForApplyResult() || Tune().IsTuningCompleted());
        Tune().ApplyResult();
    }
    std::size_t Reports() { return Requests("performance").size(); }

    std::vector<int> _applied;
    std::vector<std::tuple<int, int, LiveTuneSource>> _completed;
    Engine::Subscription _appliedSub, _completedSub;
};

TEST_F(LiveTuneTest, EachSourceWinsInItsOrder) {
    struct Case {
        const char* name;
        bool enabled;
        std::optional<int> deviceOverride;  // "LiveTuneEnabled"
        std::optional<int> stored;          // "qualitySetting"
        std::optional<int> server;
        std::vector<int> applied;
        bool completed;
        LiveTuneSource source;
        bool measured;
    };
    const Case cases[] = {
        {"stored wins over the server", true, std::nullopt, 4, 7, {4}, true, LiveTuneSource::None, false},
        {"a stored level of 0 counts", true, std::nullopt, 0, 7, {1}, true, LiveTuneSource::None, false},
        {"the server without a stored level", true, std::nullopt, std::nullopt, 7, {7}, false, LiveTuneSource::Remote, false},
        {"a negative stored level is none", true, std::nullopt, -1, 3, {3}, false, LiveTuneSource::Remote, false},
        {"neither: the quick measurement", true, std::nullopt, std::nullopt, std::nullopt, {6}, false, LiveTuneSource::None, true},
        {"the game setting off", false, std::nullopt, 4, 7, {}, false, LiveTuneSource::None, false},
        {"the device override off", true, 0, 4, 7, {}, false, LiveTuneSource::None, false},
        {"the device override on", true, 1, std::nullopt, 7, {7}, false, LiveTuneSource::Remote, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& store = Engine::PreferencesStore::Main();
        store.DeleteAll();
        if (c.deviceOverride) store.SetInt(ZorGmLiveTune::LiveTuneEnabledKey, *c.deviceOverride);
        if (c.stored) store.SetInt(ZorGmLiveTune::QualitySettingKey, *c.stored);
        StartServer(Config(c.enabled, c.server));
        Start();
        // 30 samples at 32 frames a second: a quick measurement, where one runs, ends in it (each
        // 1/15 s wait ends on a frame boundary, so it takes longer than two seconds).
        PlayAt(32, 3.5);
        EXPECT_EQ(_applied, c.applied);
        EXPECT_EQ(Tune().IsTuningCompleted(), c.completed);
        EXPECT_EQ(Tune().Source(), c.source);
        EXPECT_EQ(!Tune().PreviousSamples().empty(), c.measured);
        EXPECT_TRUE(_completed.empty());
        EXPECT_EQ(Reports(), 0u);
        if (!c.applied.empty()) {
            EXPECT_EQ(Engine::Time::TargetFrameRate(), 60);
            EXPECT_EQ(Engine::Screen::VSyncCount(), 0);
        }
        EndRun(true);
    }
}

TEST_F(LiveTuneTest, QuickMeasurementNearTheTargetAppliesNothing) {
    StartServer(Config(true, std::nullopt));
    Start();
    PlayAt(50, 3.5);  // 50 / 60 > 0.75
    EXPECT_TRUE(_applied.empty());
    ASSERT_EQ(Tune().PreviousSamples().size(), 1u);
    EXPECT_EQ(Tune().PreviousSamples()[0].first, 10);
    EXPECT_NEAR(Tune().PreviousSamples()[0].second, 50, 0.01);
    EXPECT_FALSE(Tune().IsTuningCompleted());
    EXPECT_FALSE(Engine::PreferencesStore::Main().Has(ZorGmLiveTune::QualitySettingKey));
    EXPECT_EQ(Tune().InitialFps(), -1);
}

TEST_F(LiveTuneTest, StepSearchMovesTowardTheTargetAndStopsOnALoop) {
    struct Step {
        double fps;      // the frame rate the game runs at during the snapshot
        int level;       // the level after ApplyResult
        bool completed;
    };
    struct Case {
        const char* name;
        double quickFps;
        std::vector<Step> steps;
        int finalLevel;
        int targetFps;
    };
    const Case cases[] = {
        // 32 fps: level round(32 * 9 / 60 + 1) = 6; 45 "got better": min(round(7.75), 6 - 1) = 5;
        // 56 reaches 0.9 of the target.
        {"reaches the target", 32, {{45, 5, false}, {56, 5, true}}, 5, 60},
        // 26 "got better": min(round(4.9), 5) = 5; at 5, 24 <= 40 lowers the target to 30 and is
        // "a little bad": back to 6, which was measured: the best measured level (10 at 32) wins.
        {"comes back to a measured level", 32, {{26, 5, false}, {24, 10, true}}, 10, 30},
        // 64 fps at the first snapshot: far over the target with no previous snapshot.
        {"first snapshot over the target", 32, {{64, 6, true}}, 6, 60},
        // 16 fps: under 20 lowers the target; (16 - 45) / 30 is "too bad": the middle of 6 and 5.
        {"gone too bad", 32, {{45, 5, false}, {16, 6, true}}, 6, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Engine::PreferencesStore::Main().DeleteAll();
        StartServer(Config(true, std::nullopt));
        Start();
        PlayAt(c.quickFps, 3.5);
        ASSERT_EQ(_applied, std::vector<int>{6});
        EXPECT_EQ(Tune().InitialFps(), 32);
        for (const auto& s : c.steps) {
            SnapshotAt(s.fps);
            EXPECT_EQ(Tune().CurrentQualitySetting(), s.level) << "after " << s.fps << " fps";
            EXPECT_EQ(Tune().IsTuningCompleted(), s.completed) << "after " << s.fps << " fps";
        }
        EXPECT_EQ(Tune().TargetFps(), c.targetFps);
        ASSERT_EQ(_completed.size(), 1u);
        const int finalFps = static_cast<int>(Tune().FpsOnLastSnapshot());
        EXPECT_EQ(_completed[0], std::make_tuple(c.finalLevel, finalFps, LiveTuneSource::Runtime));
        EXPECT_EQ(Engine::PreferencesStore::Main().GetInt(ZorGmLiveTune::QualitySettingKey, -1), c.finalLevel);
        EXPECT_EQ(Engine::Time::TargetFrameRate(), finalFps);
        // Completed: further snapshots and results do nothing.
        const auto appliedBefore = _applied;
        Tune().TakeSnapshot(1);
        PlayAt(60, 1.6);
        Tune().ApplyResult();
        EXPECT_EQ(_applied, appliedBefore);
        ASSERT_TRUE(PumpUntil([&] { return Reports() >= 1; }));
        Frames(10, 0.02);
        EXPECT_EQ(Reports(), 1u);
        EndRun(true);
    }
}

TEST_F(LiveTuneTest, SnapshotsAreRefusedWhileOneWaitsToBeApplied) {
    StartServer(Config(true, 8));
    Start();
    PlayAt(60, 0.5);
    ASSERT_EQ(_applied, std::vector<int>{8});
    Engine::LogCapture capture;
    // The level came from the service: the first snapshot has nothing to compare with.
    Tune().TakeSnapshot(1);
    PlayAt(40, 1.6);
    Tune().TakeSnapshot(1);
    EXPECT_TRUE(capture.Contains("There is unapplied results. Snapshot will NOT be taken"));
    Tune().ApplyResult();
    EXPECT_TRUE(capture.Contains("Config applied but previous snapshot is NOT available. Wait for next capture."));
    EXPECT_EQ(_applied, std::vector<int>{8});
    Tune().ApplyResult();
    EXPECT_TRUE(capture.Contains("No Snapshot to Apply"));
    // The next one compares: 40 -> 41 changes nothing, so level 8 is final.
    SnapshotAt(41);
    EXPECT_TRUE(Tune().IsTuningCompleted());
    ASSERT_EQ(_completed.size(), 1u);
    EXPECT_EQ(std::get<0>(_completed[0]), 8);
    EXPECT_EQ(std::get<2>(_completed[0]), LiveTuneSource::Remote);  // the level the service sent
}

TEST_F(LiveTuneTest, FinalChoiceIsReportedOnceAndAppliedDirectlyAfterARestart) {
    StartServer(Config(true, std::nullopt));
    Start();
    PlayAt(32, 3.5);
    SnapshotAt(45);
    SnapshotAt(56);
    ASSERT_TRUE(Tune().IsTuningCompleted());
    const int finalFps = static_cast<int>(Tune().FpsOnLastSnapshot());
    ASSERT_TRUE(PumpUntil([&] { return Reports() >= 1; }));
    Frames(10, 0.02);
    const auto got = Requests("performance");
    ASSERT_EQ(got.size(), 1u);
    const Fields expected = {{"clientApiVersion", "1.2"},
                             {"secretKey", "(hidden)"},
                             {"gameId", std::to_string(GmTest::kGameId)},
                             {"deviceModel", ZorGm::Config()->DeviceModel()},
                             {"deviceOs", ZorGm::Config()->DeviceOs()},
                             {"qualitySetting", "5"},
                             {"initialFps", "32"},
                             {"finalFps", std::to_string(finalFps)}};
    Fields fields = got[0].fields;
    for (auto& [k, v] : fields)
        if (k == "secretKey") v = "(hidden)";
    EXPECT_EQ(fields, expected);
    EXPECT_TRUE(got[0].secretKeyValid);
    EXPECT_FALSE(got[0].chunked);
    EXPECT_TRUE(got[0].expect.empty());
    EXPECT_EQ(got[0].httpStatus, 200);

    // The next launch: level 5 at once, completed, nothing measured and nothing reported.
    EndRun(false);
    Start();
    PlayAt(32, 3);
    EXPECT_EQ(_applied, std::vector<int>{5});
    EXPECT_TRUE(Tune().IsTuningCompleted());
    EXPECT_TRUE(Tune().PreviousSamples().empty());
    EXPECT_EQ(Reports(), 1u);
}

TEST_F(LiveTuneTest, RejectedReportIsLoggedAndNotRetried) {
    StartServer(Config(true, std::nullopt));
    Start();
    Engine::LogCapture capture;
    _server->Stop();
    _server.reset();
    Tune().ReportPerformance(3, 20, 28);
    PumpUntil([&] { return capture.Contains("Performance report REJECTED! responseCode: 0"); }, 12);
    EXPECT_TRUE(capture.Contains("Performance report REJECTED! responseCode: 0"));
    EXPECT_FALSE(capture.Contains("Performance report is sent!"));
}

}  // namespace
}  // namespace ZorbetGM
