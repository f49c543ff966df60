// The tutorial level played headless with scripted pointer input, doing what the hand shows: the
// figure falls into slow motion, the hand swipes across the rope, the player cuts it; the hand
// shows the drag between the two anchors, the player draws the rope; a second later the figure
// falls onto it and the level is won. A screenshot mid-drag (tutorial-mid-drag.png in the test
// folder; tutorial-mid-drag-sound-off.png for the silent case) shows the rope following the
// finger and the target ring pulsing large. The sounds of drawing, tying and cutting the rope
// and of the win go through the mixer (SDL's dummy driver) at the global volume: full with
// sound on, 0 with sound off, and the level plays the same either way.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "engine/rope/Rope.h"
#include "engine/time/Time.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/RectTransform.h"
#include "game/flow/LevelBehaviour.h"
#include "game/flow/LevelController.h"
#include "game/input/InputController.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ropes/RopeBehaviour.h"
#include "game/ropes/RopeGenerator.h"
#include "game/ropes/RopePointBehaviour.h"
#include "game/screens/InGameTutorialController.h"
#include "tests/support/EngineTest.h"
#include "tests/support/HeadlessScreen.h"

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;
using Game::Scripts::Helpers::InputController;
using Game::Scripts::Level::LevelBehaviour;
using Game::Scripts::Level::LevelController;

namespace {

const char* kShell = R"({ "objects": [ { "name": "Shell", "children": [
  { "name": "Main Camera", "tag": "MainCamera", "transform": { "localPosition": [0, 0, -10] },
    "components": [ { "type": "Camera", "fields": { "_fieldOfView": 60, "_nearClipPlane": 0.3, "_farClipPlane": 100 } } ] },
  { "name": "Input Canvas",
    "components": [ { "type": "RectTransform" }, { "type": "Canvas", "fields": { "scaleMode": "ScaleWithScreenSize", "referenceResolution": [1080, 1920] } } ],
    "children": [ { "id": "surface", "name": "Input Surface",
      "components": [ { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                      { "type": "Image", "fields": { "color": [1, 1, 1, 0] } },
                      { "type": "InputController", "fields": { "InputType": "ScreenSpace", "_raycastCatcher": { "ref": "surface:Image" } } } ] } ] } ] } ] })";

using TestSupport::Png;
using TestSupport::Rgb;

// The tutorial level in the game's shell, played at a global volume.
class TutorialLevel : public TestSupport::EngineTest {
protected:
    explicit TutorialLevel(float volume) : _volume(volume) {}
    void SetUp() override {
        EngineTest::SetUp();
        Audio::SetVolume(_volume);
        ASSERT_TRUE(Audio::Open("dummy"));
        Audio::ClearHistory();
        Input::Reset();
        EventSystem::Current().SetPixelDragThreshold(0);
        InputController::IsPressed = false;
        _subs.Add(LevelBehaviour::Completed.Listen([this](bool won) { result = won ? 1 : 0; }));
        _subs.Add(LevelController::RagdollsSlowed.Listen([this](bool s) { slowed = s; }));
        Instantiate(*AssetDatabase::ParseTemplate(kShell, "Shell.json"));
        level = Instantiate(*AssetDatabase::LoadTemplate("Levels/Level_Tutorial"));
        level->GetComponent<LevelBehaviour>()->Initialize(nullptr);
    }
    void TearDown() override {
        _subs.Clear();
        ScriptedInput::Clear();
        EventSystem::Current().Reset();
        InputController::IsPressed = false;
        Time::SetTimeScale(1);
        Audio::Close();
        Audio::SetVolume(1);
        EngineTest::TearDown();
    }
    static Vec2 Screen(Vec3 world) {
        Vec3 s = Camera::Main()->WorldToScreenPoint(world);
        return {s.x, s.y};
    }
    static void Swipe(Vec2 from, Vec2 to, int steps) {
        ScriptedInput::PressAt(from);
        for (int i = 1; i <= steps; ++i) ScriptedInput::MoveTo(from + (to - from) * (float(i) / steps));
    }
    void WaitUntil(const std::function<bool()>& done, double maxSeconds) {
        for (double t = 0; t < maxSeconds && !done(); t += 1.0 / 60) Frames(1);
    }

    SceneObject* level = nullptr;
    int result = -1;
    bool slowed = false;
    SubscriptionSet _subs;
    float _volume;
};

// Sound on, and sound off.
class TutorialLevelTest : public TutorialLevel, public ::testing::WithParamInterface<float> {
protected:
    TutorialLevelTest() : TutorialLevel(GetParam()) {}
};

TEST_P(TutorialLevelTest, CuttingAndConnectingAsTheHandShowsWinsTheLevel) {
    const float volume = GetParam();
    std::string error;
    auto window = TestSupport::OpenHeadless(&error);
    ASSERT_TRUE(window) << error;

    auto* hand = InGameTutorialController::Instance();
    ASSERT_NE(hand, nullptr);
    auto* ramp = level->GetTransform().Find("Ropes/Ramp Rope/Simulated Rope")->GetSceneObject().GetComponent<Rope>();
    ASSERT_NE(ramp, nullptr);
    auto anchors = level->GetComponentsInChildren<RopePointBehaviour>();
    ASSERT_EQ(anchors.size(), 2u);

    WaitUntil([&] { return slowed; }, 3.0);
    ASSERT_TRUE(slowed) << "the figure fell into the slow-motion zone";
    EXPECT_FALSE(hand->IsShowing());
    RunFor(1.1);
    ASSERT_TRUE(hand->IsShowing()) << "the cut gesture, 1 s after slow motion";
    ASSERT_TRUE(InputController::Instance()->Active()) << "input is on again";

    // The cut, as the hand shows it: right to left across the rope, a little below its middle.
    Vec2 middle = Screen(ramp->GetTransform().Position());
    Swipe({middle.x + 160, middle.y - 50}, {middle.x - 160, middle.y - 50}, 8);
    ScriptedInput::Release();
    while (!ScriptedInput::Idle()) Frames(1);
    Frames(2);
    ASSERT_TRUE(ramp->IsTorn()) << "the swipe cut the rope";
    EXPECT_FALSE(InputController::IsPressed);
    RunFor(1.1);
    ASSERT_TRUE(hand->IsShowing());
    Vec3 handAt = hand->Hand()->GetTransform().Position();
    Vec2 first = Screen(anchors[0]->GetTransform().Position());
    EXPECT_NEAR(handAt.y, first.y - 50, 2.0f) << "now the connect gesture from the first anchor";

    // The connection, as shown: from the first anchor to the second; a picture on the way there.
    Vec2 a = Screen(anchors[0]->GetTransform().Position()), b = Screen(anchors[1]->GetTransform().Position());
    Swipe(a, b + (a - b) * 0.04f, 24);
    // The finger wavers over the target: every move restarts the ring's growth.
    for (int i = 0; i < 14; ++i) ScriptedInput::MoveTo(b + Vec2{i % 2 ? 6.0f : -6.0f, 0});
    while (!ScriptedInput::Idle()) Frames(1);
    auto* generator = level->GetComponentInChildren<RopeGenerator>();
    RopeBehaviour* rope = anchors[0]->ConnectedRope();
    ASSERT_NE(rope, nullptr) << "the press on the first anchor drew a rope";
    EXPECT_NEAR(Screen(rope->EndPoint()->Position()).x, Input::MousePosition().x, 3.0f) << "the end under the finger";
    EXPECT_TRUE(anchors[1]->IsPulsing()) << "the free target anchor pulses";
    EXPECT_GT(anchors[1]->Circle()->LocalScale().x, 2.5f * anchors[1]->CircleScale().x) << "and stays large";
    {
        // One picture per case: the cases may run side by side.
        const char* shotName = volume > 0 ? "tutorial-mid-drag.png" : "tutorial-mid-drag-sound-off.png";
        Png png = TestSupport::Shoot(*window, (TestSupport::ShotFolder() / shotName).string());
        ASSERT_TRUE(png.Ok()) << png.Error();
        auto at = [&](Vec3 world) { return png.PixelOfWorld(*Camera::Main(), world); };
        Vec3 mid = (anchors[0]->GetTransform().Position() + rope->EndPoint()->Position()) * 0.5f;
        auto [mx, my] = at(mid);
        EXPECT_GT(png.Count(mx, my, 12, Rgb{0xf6, 0xc4, 0x53}, 40), 20) << "the rope between the anchor and the finger";
        // The ring at three times its size: white well outside the anchor's resting ring.
        Vec3 target = anchors[1]->GetTransform().Position();
        auto [tx, ty] = at(target + Vec3{0, 0.26f * 2.6f, 0});
        EXPECT_GT(png.Count(tx, ty, 6, Rgb{255, 255, 255}, 30), 8) << "the grown ring of the target";
    }
    ScriptedInput::Release();
    Frames(3);
    ASSERT_EQ(anchors[1]->ConnectedRope(), rope) << "tied at the second anchor";
    EXPECT_FALSE(hand->IsShowing()) << "the connection hid the hand";
    EXPECT_EQ(generator->GetLeftOverRopeCount(), 0);

    WaitUntil([&] { return !slowed; }, 1.5);
    EXPECT_FALSE(slowed) << "the release began";
    WaitUntil([&] { return result >= 0; }, 8.0);
    ASSERT_EQ(result, 1) << "the level is won";
    auto* figure = level->GetComponentInChildren<Game::Scripts::Ragdolls::RagdollController>();
    ASSERT_NE(figure, nullptr);
    EXPECT_FALSE(figure->IsDead());
    EXPECT_GT(figure->GetTransform().Position().y, -3.5f) << "held up by the new rope";

    // What the mixer was given, in play order, each at the global volume.
    std::vector<std::string> order;
    for (const auto& played : Audio::History()) {
        if (played.clip == "Sounds/HardHit") continue;  // as often as the figure lands on something
        order.push_back(played.clip);
        EXPECT_FLOAT_EQ(played.volume, volume) << played.clip;
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Sounds/Cut", "Sounds/RopeDraw", "Sounds/RopeTie", "Sounds/Win"}));
    EXPECT_EQ(Audio::MixerMasterVolume(), static_cast<int>(volume * Audio::MaxMixerVolume));
}

// A fast swipe at a low frame rate: the finger is on one side of the rope in one frame and on the
// other in the next, or the whole swipe (press, move, release) arrives between two frames, as
// SDL hands over a short flick on a slow frame. Each cuts the rope, with the game's own drag
// threshold.
struct FastSwipe {
    const char* name;
    double fps;
    bool betweenTwoFrames;  // every event of the swipe in one poll, else one step a frame
};

class FastSwipeTest : public TutorialLevel, public ::testing::WithParamInterface<FastSwipe> {
protected:
    FastSwipeTest() : TutorialLevel(1.0f) {}
};

TEST_P(FastSwipeTest, CutsTheRope) {
    const FastSwipe c = GetParam();
    const double dt = 1.0 / c.fps;
    EventSystem::Current().SetPixelDragThreshold(10);
    auto* ramp = level->GetTransform().Find("Ropes/Ramp Rope/Simulated Rope")->GetSceneObject().GetComponent<Rope>();
    ASSERT_NE(ramp, nullptr);
    for (double t = 0; t < 3.0 && !slowed; t += dt) Frames(1, dt);
    ASSERT_TRUE(slowed);
    RunFor(1.2, dt);
    ASSERT_TRUE(InputController::Instance()->Active()) << "input is on";
    ASSERT_FALSE(ramp->IsTorn());
    const Vec2 middle = Screen(ramp->GetTransform().Position());
    const Vec2 from{middle.x + 200, middle.y - 40}, to{middle.x - 200, middle.y - 40};
    if (c.betweenTwoFrames) {
        // Window pixels (y down) of a 1080x1920 screen without a window.
        auto pixel = [](Vec2 screen) { return Vec2{screen.x, float(Engine::Screen::Height()) - screen.y}; };
        auto button = [&](Uint32 type, Vec2 at) {
            SDL_Event e{};
            e.type = type;
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(pixel(at).x);
            e.button.y = int(pixel(at).y);
            Input::HandleSdlEvent(e);
        };
        button(SDL_MOUSEBUTTONDOWN, from);
        SDL_Event move{};
        move.type = SDL_MOUSEMOTION;
        move.motion.x = int(pixel(to).x);
        move.motion.y = int(pixel(to).y);
        Input::HandleSdlEvent(move);
        button(SDL_MOUSEBUTTONUP, to);
    } else {
        ScriptedInput::PressAt(from);
        ScriptedInput::MoveTo(to);
        ScriptedInput::Release();
    }
    for (int i = 0; i < 4; ++i) Frames(1, dt);
    EXPECT_TRUE(ramp->IsTorn()) << "the swipe was dropped";
    EXPECT_FALSE(InputController::IsPressed);
}

INSTANTIATE_TEST_SUITE_P(LowFrameRates, FastSwipeTest,
                         ::testing::Values(FastSwipe{"OneStepAFrameAt30", 30, false},
                                           FastSwipe{"OneStepAFrameAt15", 15, false},
                                           FastSwipe{"BetweenTwoFramesAt30", 30, true},
                                           FastSwipe{"BetweenTwoFramesAt15", 15, true}),
                         [](const ::testing::TestParamInfo<FastSwipe>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(SoundOnAndOff, TutorialLevelTest, ::testing::Values(1.0f, 0.0f),
                         [](const ::testing::TestParamInfo<float>& p) { return p.param > 0 ? "SoundOn" : "SoundOff"; });

}  // namespace
