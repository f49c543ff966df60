/*
 * Builds small levels from JSON text and runs them through simulated frames to check when and how
 * a level is judged, when input is open, which sky is drawn and how confetti is sequenced. In the
 * level tests, events from several classes are written as strings into one log, so both their
 * number and their order can be compared. The usual path is MakeLevel, then
 * ContinueRagdollMovement to release the figures, then RunFor to pass the five seconds before the
 * judgement. Time scale, skybox and the input instance are global, so tests set them deliberately
 * and a changed time scale is put back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/render/Camera.h"
#include "engine/render/ParticleEffect.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderSettings.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "game/flow/ConfettiBehaviour.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelController.h"
#include "game/input/InputController.h"
#include "game/ragdolls/RagdollSlowTrigger.h"
#include "tests/engine/render/RecordingPainter.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using Game::Scripts::Helpers::InputController;
using Game::Scripts::Level::ConfettiBehaviour;
using Game::Scripts::Level::LevelBehaviour;
using Game::Scripts::Level::LevelController;

namespace {

// A level with the given figures: "alive" or "dead" for the player's, the same for enemies.
std::string LevelFile(const std::vector<std::string>& stickmen, const std::vector<std::string>& enemies) {
    // Writes one object per state, numbered from 0 and separated by commas, so an empty list gives
    // an empty children array. Only the exact word "dead" sets _boomed to true; other text counts
    // as alive.
    auto figures = [](const std::vector<std::string>& states, const std::string& prefix) {
        std::string out;
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (!out.empty()) out += ",";
            out += R"({ "name": ")" + prefix + std::to_string(i) +
                   R"(", "components": [ { "type": "RagdollController", "fields": { "_boomed": )" +
                   (states[i] == "dead" ? "true" : "false") + " } } ] }";
        }
        return out;
    };
    return R"({ "objects": [ { "name": "Level_Runtime",
      "components": [ { "type": "LevelBehaviour" }, { "type": "LevelController" } ],
      "children": [
        { "name": "Stickmans", "components": [ { "type": "StickmanListHandler" } ], "children": [ )" +
           figures(stickmen, "Stickman") + R"( ] },
        { "name": "Enemies", "components": [ { "type": "EnemyStickmanListHandler" } ], "children": [ )" +
           figures(enemies, "Enemy") + R"( ] } ] } ] })";
}

// Anchors from 0 to 1 with a zero size delta stretch the surface over the whole canvas. The image
// has alpha 0, so it shows nothing, and the controller reaches it through the id "surface" on its
// own object.
const char* kInputSurface = R"({ "objects": [ { "name": "InputCanvas",
  "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
  "children": [ { "id": "surface", "name": "InputSurface",
    "components": [ { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                    { "type": "Image", "fields": { "color": [1, 1, 1, 0] } },
                    { "type": "InputController", "fields": { "InputType": "ScreenSpace", "_raycastCatcher": { "ref": "surface:Image" } } } ] } ] } ] })";

// Records the level's events in the order they are raised. Time steps are given by the tests
// through RunFor, so delays are checked without real waiting.
class LevelRuntimeTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        _subs.Add(LevelBehaviour::Completed.Listen([this](bool s) { log.push_back(s ? "Completed(true)" : "Completed(false)"); }));
        _subs.Add(ConfettiBehaviour::LaunchBegin.Listen([this] { log.push_back("LaunchBegin"); }));
        _subs.Add(LevelController::RagdollsSlowed.Listen([this](bool s) { log.push_back(s ? "Slowed(true)" : "Slowed(false)"); }));
    }
    // The subscriptions go first, so events raised while the base class tears down no longer reach
    // the log. The time scale is global and would otherwise carry over into the next test.
    void TearDown() override {
        _subs.Clear();
        Time::SetTimeScale(1);
        EngineTest::TearDown();
    }

    InputController* MakeInput() {
        Instantiate(*AssetDatabase::ParseTemplate(kInputSurface, "Input.json"));
        return InputController::Instance();
    }
    // Runs one frame before returning, so the level has had its first update when a test releases
    // it. The caller destroys the level when another is to follow in the same test.
    LevelController* MakeLevel(const std::vector<std::string>& stickmen, const std::vector<std::string>& enemies) {
        SceneObject* root = Instantiate(*AssetDatabase::ParseTemplate(LevelFile(stickmen, enemies), "Level.json"));
        Frames(1);
        return root->GetComponent<LevelController>();
    }
    int Count(const std::string& entry) const {
        int n = 0;
        for (auto& e : log) n += e == entry;
        return n;
    }

    std::vector<std::string> log;

private:
    SubscriptionSet _subs;
};

TEST_F(LevelRuntimeTest, TheJudgementFollowsTheFiguresAtTheMomentItIsTaken) {
    struct Case {
        std::vector<std::string> stickmen, enemies;
        bool success;
    };
    // Success needs no dead stick figure and no living enemy. The third row has one enemy of two
    // still alive, so a check that stops at the first enemy would wrongly pass it.
    const Case cases[] = {
        {{"alive"}, {}, true},                          // no enemies: success
        {{"alive", "dead"}, {"dead"}, false},           // a dead stick figure fails even with every enemy dead
        {{"alive", "alive"}, {"dead", "alive"}, false}, // an enemy alive fails
        {{"alive"}, {"dead", "dead"}, true},
    };
    for (const Case& c : cases) {
        log.clear();
        LevelController* level = MakeLevel(c.stickmen, c.enemies);
        ASSERT_NE(level, nullptr);
        level->ContinueRagdollMovement();
        // Goes 0.2 seconds past the five-second delay, so the result does not hang on the exact
        // frame in which it falls due.
        RunFor(5.2);
        ASSERT_EQ(Count(c.success ? "Completed(true)" : "Completed(false)"), 1) << ::testing::PrintToString(c.stickmen);
        EXPECT_EQ(Count(c.success ? "Completed(false)" : "Completed(true)"), 0);
        // The old level must be gone before the next is made, or its events could land in the next
        // case's log.
        World::Destroy(&level->GetSceneObject());
        Frames(1);
    }
}

TEST_F(LevelRuntimeTest, TheJudgementComesFiveSecondsOfRealTimeAfterTheReleaseWhateverTheTimeScale) {
    // Scaled time would show up in both directions: at 0.25 the five seconds would take 20 real
    // ones, and at 3 the judgement would come after about 1.7, well before the first check.
    for (float scale : {1.0f, 0.25f, 3.0f}) {
        log.clear();
        LevelController* level = MakeLevel({"alive"}, {});
        Time::SetTimeScale(scale);
        level->ContinueRagdollMovement();
        // Stops just short of the delay; the further 0.2 seconds bring the total to 5.1, so the
        // event has to fall between the two checks.
        RunFor(4.9, 0.05);
        EXPECT_EQ(Count("Completed(true)"), 0) << "time scale " << scale;
        RunFor(0.2, 0.05);
        EXPECT_EQ(Count("Completed(true)"), 1) << "time scale " << scale;
        // Back to normal before the next level is made, so its first frame runs at the usual
        // speed.
        Time::SetTimeScale(1);
        World::Destroy(&level->GetSceneObject());
        Frames(1);
    }
}

TEST_F(LevelRuntimeTest, InputIsOffUntilOneSecondAfterTheFirstSlowTriggerAndOffAgainAtTheRelease) {
    // The input is made before the level, so it can be seen switched on first and then switched
    // off by the level.
    InputController* input = MakeInput();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->Active());
    LevelController* level = MakeLevel({"alive"}, {});
    EXPECT_FALSE(input->Active());
    // Waiting alone opens nothing: the one-second count starts at the trigger, not when the level
    // is made.
    RunFor(3);
    EXPECT_FALSE(input->Active());

    Time::SetTimeScale(0.25f);  // slow motion must not stretch the 1-second wait
    Game::Scripts::Ragdolls::RagdollSlowTrigger::Triggered.Raise();
    EXPECT_EQ(log.back(), "Slowed(true)");
    // In scaled time the total of 1.1 seconds would count as only 0.275, and input would still be
    // off at the last check.
    RunFor(0.9, 0.05);
    EXPECT_FALSE(input->Active());
    RunFor(0.2, 0.05);
    EXPECT_TRUE(input->Active());

    level->ContinueRagdollMovement();
    // Checked with no frame in between, so the release itself has to switch input off.
    EXPECT_FALSE(input->Active());
    EXPECT_EQ(log.back(), "Slowed(false)");
}

TEST_F(LevelRuntimeTest, ConfettiIsLaunchedBeforeCompletedOnAWinOnly) {
    LevelController* won = MakeLevel({"alive"}, {"dead"});
    won->ContinueRagdollMovement();
    RunFor(5.2);
    // Comparing the whole log fixes the order and also rules out extra or repeated events.
    EXPECT_EQ(log, (std::vector<std::string>{"Slowed(false)", "LaunchBegin", "Completed(true)"}));
    World::Destroy(&won->GetSceneObject());
    Frames(1);

    log.clear();
    // With no enemies this would be a win but for the dead figure, so the loss comes from that
    // figure alone.
    LevelController* lost = MakeLevel({"dead"}, {});
    lost->ContinueRagdollMovement();
    RunFor(5.2);
    EXPECT_EQ(log, (std::vector<std::string>{"Slowed(false)", "Completed(false)"}));
}

TEST_F(LevelRuntimeTest, CompletedIsRaisedOnALaterFrameAfterItsRealTimeDelay) {
    auto* level = MakeLevel({"alive"}, {})->GetComponent<LevelBehaviour>();
    // Calls Complete directly, without a release, so only the given half second counts and not the
    // five-second wait.
    level->Complete(false, 0.5f);
    EXPECT_EQ(Count("Completed(false)"), 0);
    RunFor(0.4, 0.05);
    EXPECT_EQ(Count("Completed(false)"), 0);
    RunFor(0.2, 0.05);
    EXPECT_EQ(Count("Completed(false)"), 1);
}

// The first thing the world pass draws, as the screen shows it.
RenderTest::DrawCall FirstWorldCall() {
    RenderTest::RecordingPainter p;
    RenderPipeline::Main().Render(p);
    // Stands in for an empty frame, since front() on an empty vector is undefined; the comparison
    // of kind then fails with a readable word.
    if (p.calls.empty()) return RenderTest::DrawCall("nothing");
    return p.calls.front();
}

TEST_F(LevelRuntimeTest, ALevelShowsItsSkyMaterialAndALevelWithoutOneShowsTheDefaultSky) {
    auto* cameraObject = World::CreateObject("Main Camera");
    cameraObject->SetTag("MainCamera");
    auto* camera = cameraObject->AddComponent<Camera>();
    const char* withSky = R"({ "objects": [ { "name": "Level", "components": [
        { "type": "LevelBehaviour", "fields": { "_skybox": { "asset": "Data/Skies/Level_Test" } } } ] } ] })";
    const char* withoutSky = R"({ "objects": [ { "name": "Level", "components": [ { "type": "LevelBehaviour" } ] } ] })";
    auto sky = AssetDatabase::LoadDataAsset<SkyMaterial>("Data/Skies/Level_Test");
    ASSERT_NE(sky, nullptr);
    // Two different colours make the sky a real gradient, so the check on the top colour cannot be
    // met by the bottom one.
    ASSERT_NE(sky->TopColor(), sky->BottomColor());

    SceneObject* first = Instantiate(*AssetDatabase::ParseTemplate(withSky, "A.json"));
    first->GetComponent<LevelBehaviour>()->Initialize(nullptr);
    EXPECT_EQ(RenderSettings::Skybox(), sky);  // the shared asset itself
    RenderTest::DrawCall drawn = FirstWorldCall();
    EXPECT_EQ(drawn.kind, "FillVerticalGradient");
    EXPECT_EQ(drawn.color, sky->TopColor());

    // The next level names no sky: the previous level's sky does not stay, the default comes back.
    World::Destroy(first);
    Frames(1);
    SceneObject* second = Instantiate(*AssetDatabase::ParseTemplate(withoutSky, "B.json"));
    second->GetComponent<LevelBehaviour>()->Initialize(nullptr);
    EXPECT_EQ(RenderSettings::Skybox(), nullptr);
    drawn = FirstWorldCall();
    // With no skybox set, the first call clears to the camera's background colour instead of
    // drawing a gradient.
    EXPECT_EQ(drawn.kind, "Clear");
    EXPECT_EQ(drawn.color, camera->BackgroundColor());
}

TEST_F(LevelRuntimeTest, InitializeAnnouncesTheLevelSetsItsSkyAndCallsBackBeforeReturning) {
    auto* o = World::CreateObject("Level");
    auto* level = o->AddComponent<LevelBehaviour>();
    int started = 0;
    auto sub = LevelBehaviour::Started.Listen([&] { ++started; });
    auto sky = std::make_shared<SkyMaterial>();
    // A sky is set beforehand, so the null found at the end must come from Initialize and not from
    // an untouched setting.
    RenderSettings::SetSkybox(sky);
    bool called = false;
    level->Initialize([&] { called = true; });
    // No frame is run before these checks: the callback and the event both have to happen inside
    // the call.
    EXPECT_TRUE(called);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(RenderSettings::Skybox(), nullptr);  // the level has no sky of its own
}

// Uses a sequence of two batches: A at once, B after 1.0 second, and the end 0.5 seconds later, so
// a full run takes 1.5 seconds. B's effect shows how far the sequence has come.
class ConfettiTest : public TestSupport::EngineTest {
protected:
    ConfettiBehaviour* MakeConfetti() {
        const char* file = R"({ "objects": [ { "id": "c", "name": "Confetti",
          "components": [ { "type": "ConfettiBehaviour", "fields": {
              "_batches": [ { "Confettis": [ { "ref": "a" } ], "Delay": 0 },
                            { "Confettis": [ { "ref": "b" } ], "Delay": 1.0 } ],
              "_delayAfterSequence": 0.5 } } ],
          "children": [ { "id": "a", "name": "A", "components": [ { "type": "ParticleEffect", "fields": { "_kind": "Confetti", "_count": 5 } } ] },
                        { "id": "b", "name": "B", "components": [ { "type": "ParticleEffect", "fields": { "_kind": "Confetti", "_count": 5 } } ] } ] } ] })";
        SceneObject* root = Instantiate(*AssetDatabase::ParseTemplate(file, "Confetti.json"));
        // B is the effect of the second batch, found by name among the root's children. The
        // pointer does not own it and holds only while the confetti object lives.
        _b = root->GetTransform().Find("B")->GetSceneObject().GetComponent<ParticleEffect>();
        return root->GetComponent<ConfettiBehaviour>();
    }
    ParticleEffect* _b = nullptr;
};

TEST_F(ConfettiTest, TwoLaunchesRestartTheSequenceFromTheFirstBatch) {
    auto* confetti = MakeConfetti();
    ASSERT_NE(confetti, nullptr);
    EXPECT_TRUE(ConfettiBehaviour::SceneHasConfetti());
    int ends = 0;
    auto sub = ConfettiBehaviour::LaunchEnd.Listen([&] { ++ends; });

    ConfettiBehaviour::Launch();
    RunFor(0.8);
    EXPECT_FALSE(_b->IsAlive());
    ConfettiBehaviour::Launch();  // restarts: the second batch waits its full second again
    // Without the restart B would have started 1.0 second after the first launch, inside this
    // stretch, which ends at 1.6.
    RunFor(0.8);
    EXPECT_FALSE(_b->IsAlive());
    EXPECT_EQ(ends, 0);
    // Now 1.1 seconds after the second launch, so B is playing; the next 0.6 bring it to 1.7, past
    // the end at 1.5.
    RunFor(0.3);
    EXPECT_TRUE(_b->IsAlive());
    RunFor(0.6);
    EXPECT_EQ(ends, 1);
    // Leaves time for a leftover end from the first launch to show itself; the count must stay at
    // one.
    RunFor(2);
    EXPECT_EQ(ends, 1);
}

TEST_F(ConfettiTest, ADisabledComponentNoLongerListens) {
    auto* confetti = MakeConfetti();
    confetti->SetEnabled(false);
    EXPECT_FALSE(ConfettiBehaviour::SceneHasConfetti());
    ConfettiBehaviour::Launch();
    // Longer than the full 1.5-second sequence, so B would have started if the launch had been
    // heard.
    RunFor(2);
    EXPECT_FALSE(_b->IsAlive());
}

}  // namespace
