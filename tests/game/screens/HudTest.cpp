// The HUD pieces: the kilo formatter, the coin counter, the crossfade, the coin flight, and the
// panels placed from their templates by a scene.
#include <climits>
#include <cstdint>
#include <set>

#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/World.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "game/flow/GameController.h"
#include "game/screens/ColorExtensions.h"
#include "game/screens/CrossfadeBehaviour.h"
#include "game/screens/CurrencyElement.h"
#include "game/screens/GameOverPanel.h"
#include "game/screens/GameContentTypes.h"
#include "game/screens/InGamePanel.h"
#include "game/screens/KiloFormatter.h"
#include "game/screens/MovingCoinAnimator.h"
#include "game/stats/PlayerData.h"
#include "navigation/Nav.h"
#include "navigation/PanelManager.h"
#include "tests/game/screens/ScreensFixture.h"

namespace ScreensTests {
namespace {

using Game::Scripts::Helpers::KiloFormatter;
using Game::Scripts::Models::PlayerData;
using namespace Game::Scripts::UI;

// Below 10000 in magnitude the number is written in full, with a dot before the last three digits.
// From 10000 on it gets a unit and at most one decimal, which is cut off and not rounded: 1999999
// is 1.999999 million and shows "1.9M". A decimal of zero is dropped, so 10099 gives "10K". The
// sign does not shift the limits: -9999 stays in full and -10000 becomes "-10K". INT32_MIN is in
// the table because its magnitude does not fit in an int32.
TEST(KiloFormatterTest, IntTable) {
    struct Case {
        std::int32_t n;
        const char* text;
    } cases[] = {
        {0, "0"},           {950, "950"},           {1500, "1.500"},        {9999, "9.999"},
        {-9999, "-9.999"},  {-950, "-950"},         {10000, "10K"},         {10099, "10K"},
        {12345, "12.3K"},   {999999, "999.9K"},     {1000000, "1M"},        {1990000, "1.9M"},
        {1999999, "1.9M"},  {-25000, "-25K"},       {-10000, "-10K"},       {1000000000, "1B"},
        {INT32_MAX, "2.1B"}, {INT32_MIN, "-2.1B"},  {-12345, "-12.3K"},     {100000, "100K"},
    };
    for (auto& c : cases) EXPECT_EQ(KiloFormatter::KiloFormat(c.n), c.text) << c.n;
}

// The 64-bit argument picks the overload that has one more unit. T is the largest, so the number
// before it grows without a further step: INT64_MAX divided by 10^12 is 9223372.03, the decimal is
// cut to zero and dropped, and "9223372T" remains. 999999999999 is one short of a trillion and
// must stay "999.9B", which rounding would spoil.
TEST(KiloFormatterTest, LongTableAddsTrillions) {
    struct Case {
        std::int64_t n;
        const char* text;
    } cases[] = {
        {950, "950"},
        {1500, "1.500"},
        {9999, "9.999"},
        {-9999, "-9.999"},
        {10000, "10K"},
        {10099, "10K"},
        {12345, "12.3K"},
        {999999, "999.9K"},
        {1000000, "1M"},
        {1990000, "1.9M"},
        {-25000, "-25K"},
        {1000000000, "1B"},
        {999999999999LL, "999.9B"},
        {1000000000000LL, "1T"},
        {2500000000000LL, "2.5T"},
        {-2500000000000LL, "-2.5T"},
        {INT64_MAX, "9223372T"},
        {INT64_MIN, "-9223372T"},
    };
    for (auto& c : cases) EXPECT_EQ(KiloFormatter::KiloFormat(c.n), c.text) << c.n;
    // The int variant never reaches trillions.
    EXPECT_EQ(KiloFormatter::KiloFormat(std::int32_t{INT32_MAX}).back(), 'B');
}

// Turns the full notation back into a number by dropping the dots: "3.500" gives 3500. It suits
// texts below 10000 only, since "12.3K" would give 123: the dot goes and stoi stops at the K. An
// empty text makes stoi throw.
int Number(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != '.') digits += c;
    return std::stoi(digits);
}

class CounterTest : public ScreensTest {
protected:
    // Cuts the counter out of the in-game panel's template and builds it alone, so the tests run
    // on the shipped fields without the rest of the panel. It returns void because ASSERT_NE needs
    // that, and hands its results over in the fields below.
    void Build() {
        nlohmann::json file = TemplateJson("UI/InGamePanel.json");
        nlohmann::json* counter = FindObject(file, "hudCounter");
        ASSERT_NE(counter, nullptr);
        nlohmann::json single = {{"objects", {*counter}}};
        root = InstantiateJson(single, &MakeCanvas()->GetTransform());
        element = root->GetComponent<CurrencyElement>();
        text = FindByName(*root, "Amount")->GetComponent<Engine::Text>();
        body = &FindByName(*root, "Body")->GetTransform();
    }
    // These four point into the instantiated counter and are set by Build, so a test calls Build
    // before it uses them. After root is destroyed none of them may be followed.
    Engine::SceneObject* root = nullptr;
    CurrencyElement* element = nullptr;
    Engine::Text* text = nullptr;
    // The part that the shake rotates and the slides move. The root holds the anchor points as
    // well, so positions are compared through this transform.
    Engine::Transform* body = nullptr;
};

TEST_F(CounterTest, CountsFromTheOldBalanceToTheNewOneInOneSecond) {
    // The balance is set before the counter exists, so 2000 is what it starts from and shows after
    // its first frame. Only the change to 3500 below is counted up.
    PlayerData::Instance().SetCurrencyAmount(2000);
    Build();
    Frames(1);
    EXPECT_EQ(text->GetText(), "2.000");
    PlayerData::Instance().SetCurrencyAmount(3500);
    int last = 2000;
    bool between = false;
    double start = Engine::Time::UnscaledTime();
    // Stops 0.05 s short of the one-second count, so that the last frame of the loop still falls
    // inside it. A longer loop would meet the settled value and break the checks on CurrentCoin
    // and on last.
    while (Engine::Time::UnscaledTime() - start < 0.95) {
        Frames(1);
        int shown = Number(text->GetText());
        // Equal values are allowed because two frames may show the same number; a step backwards
        // is not.
        EXPECT_GE(shown, last);
        // Without a value strictly between the two balances, a counter that waits and then jumps
        // to 3500 would pass the other checks.
        between = between || (shown > 2000 && shown < 3500);
        last = shown;
        EXPECT_EQ(element->CurrentCoin(), 2000) << "settles only after a second";
    }
    EXPECT_TRUE(between);
    EXPECT_LT(last, 3500);
    // Brings the total to about 1.1 s, past the end of the count. Now the text and CurrentCoin
    // must agree on the new balance.
    RunFor(0.15);
    EXPECT_EQ(text->GetText(), "3.500");
    EXPECT_EQ(element->CurrentCoin(), 3500);
}

TEST_F(CounterTest, SecondShakeCompletesTheFirstAndPlaysFromTheStart) {
    Build();
    Frames(1);
    Game::Scripts::Controllers::GameController::InsufficientFundOccured.Raise();
    // A few frames take the first shake off its starting pose, so the second one meets a tween
    // that is still running.
    Frames(3);
    EXPECT_NE(body->LocalRotation(), Engine::Quat::Identity());
    Game::Scripts::Controllers::GameController::InsufficientFundOccured.Raise();
    // The second shake starts at +5 degrees at once.
    EXPECT_NEAR(body->LocalEulerAngles().z, 5.0f, 0.01f);
    // Times are counted from the second event, whose shake lasts 3 x 0.1 = 0.3 s. At 0.2 s the
    // body must still be turned, and at 0.35 s it must be back at identity with no tween left over
    // from either shake.
    RunFor(0.2);
    EXPECT_NE(body->LocalRotation(), Engine::Quat::Identity()) << "three cycles of 0.1 s";
    RunFor(0.15);
    EXPECT_EQ(body->LocalRotation(), Engine::Quat::Identity());
    EXPECT_FALSE(Engine::Tweens::IsTweening(body));
}

TEST_F(CounterTest, UnsubscribesWhenDestroyed) {
    Build();
    Frames(1);
    // The event is static and may have other listeners, so the test compares the count before and
    // after instead of expecting zero.
    std::size_t before = Game::Scripts::Controllers::GameController::InsufficientFundOccured.HandlerCount();
    Engine::World::DestroyImmediate(root);
    EXPECT_EQ(Game::Scripts::Controllers::GameController::InsufficientFundOccured.HandlerCount(), before - 1);
    PlayerData::Instance().SetCurrencyAmount(10);  // no handler left to run
    Frames(2);
}

class CrossfadeTest : public ScreensTest {
protected:
    // Writes the two fade times, in seconds, into the template's JSON before it is instantiated,
    // so the component starts with them and the tests don't depend on the shipped durations.
    CrossfadeBehaviour* Build(float in, float out) {
        nlohmann::json file = TemplateJson("UI/Crossfade.json");
        Fields(file, "crossfade", "CrossfadeBehaviour") = {{"CrossfadeIn", in}, {"CrossfadeOut", out}};
        return InstantiateJson(file, &MakeCanvas()->GetTransform())->GetComponent<CrossfadeBehaviour>();
    }
};

TEST_F(CrossfadeTest, EndDuringTheFadeInCompletesItThenFadesOutForTheOpenAlpha) {
    // The capture has to exist before the transitions begin, as the two log lines are looked up at
    // the end.
    Engine::LogCapture log;
    CrossfadeBehaviour* fade = Build(1.0f, 2.0f);
    ASSERT_NE(fade, nullptr);
    EXPECT_FALSE(fade->GetSceneObject().ActiveSelf()) << "inactive until a transition begins";
    EXPECT_EQ(CrossfadeBehaviour::Instance(), fade);
    Engine::Image* image = fade->GetImage();
    // Read before BeginTransition, which sets the alpha to 0. This is the value the fade-in must
    // reach again.
    const float openAlpha = image->Alpha();
    ASSERT_FLOAT_EQ(openAlpha, 1.0f);

    int covered = 0, cleared = 0;
    fade->BeginTransition([&] { ++covered; });
    EXPECT_TRUE(fade->GetSceneObject().ActiveSelf());
    EXPECT_FLOAT_EQ(image->Alpha(), 0.0f);
    // Half of the one-second fade-in. The wide bounds of 0.3 and 0.7 ask only that the alpha is on
    // its way, and covered must still be 0 because the screen is not yet hidden.
    RunFor(0.5);
    EXPECT_GT(image->Alpha(), 0.3f);
    EXPECT_LT(image->Alpha(), 0.7f);
    EXPECT_EQ(covered, 0);

    // Called halfway through the fade-in. No frame runs before the next two checks, so
    // EndTransition itself has to jump to the open alpha and call the first callback. A caller
    // that swaps content in that callback can therefore count on it having run before the fade-out
    // starts.
    fade->EndTransition([&] { ++cleared; });
    EXPECT_EQ(covered, 1) << "the fade-in is completed at once";
    EXPECT_FLOAT_EQ(image->Alpha(), openAlpha);
    // The fade-out gets its full 2 s although the fade-in was cut short: at 1.9 s the object is
    // still active and partly visible, and at 2.1 s it is inactive and the second callback has run
    // once.
    RunFor(1.9);
    EXPECT_TRUE(fade->GetSceneObject().ActiveSelf());
    EXPECT_GT(image->Alpha(), 0.0f);
    EXPECT_EQ(cleared, 0);
    RunFor(0.2);
    EXPECT_EQ(cleared, 1);
    EXPECT_FALSE(fade->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(log.Contains(Engine::LogChannel::Info, "Begin TRANSITION"));
    EXPECT_TRUE(log.Contains(Engine::LogChannel::Info, "End TRANSITION"));
}

TEST_F(CrossfadeTest, ASecondInstanceRemovesItself) {
    CrossfadeBehaviour* first = Build(0.1f, 0.1f);
    CrossfadeBehaviour* second = Build(0.1f, 0.1f);
    EXPECT_EQ(CrossfadeBehaviour::Instance(), first);
    // The raw pointer can't be examined once its object is gone. The ObjectRef is taken while the
    // second instance still exists and turns false when it has been destroyed, which must have
    // happened after one frame.
    Engine::ObjectRef<CrossfadeBehaviour> ref(second);
    Frames(1);
    EXPECT_FALSE(ref);
}

class CoinFlightTest : public ScreensTest {
protected:
    // Builds the coin flight of the game-over panel with a chosen number of coins and a target of
    // its own. The template's coins and their references are cleared first, so that the list
    // length is exactly the argument, including 0.
    MovingCoinAnimator* Build(int coins) {
        nlohmann::json file = TemplateJson("UI/GameOverPanel.json");
        nlohmann::json* mover = FindObject(file, "coinFlight");
        nlohmann::json copy = *mover;
        copy["children"] = nlohmann::json::array();
        // The index relies on the template's order: component 1 of this object must be the one
        // that holds _coins and _targetPosition. Putting another component before it there breaks
        // this setup.
        copy["components"][1]["fields"]["_coins"] = nlohmann::json::array();
        copy["components"][1]["fields"]["_targetPosition"] = {{"ref", "flightTarget"}};
        for (int i = 0; i < coins; ++i) {
            // The template's first coin is the pattern for the copies. References go by id, so
            // each copy gets its own, "c0", "c1" and so on; with a shared id the entries of _coins
            // could not be told apart.
            copy["children"].push_back((*mover)["children"][0]);
            copy["children"].back()["id"] = "c" + std::to_string(i);
            copy["components"][1]["fields"]["_coins"].push_back({{"ref", "c" + std::to_string(i)}});
        }
        // Stands beside the flight under the same root, which lets the id in _targetPosition
        // resolve. The offset of (300, 800) keeps it away from the coins' start, so that arriving
        // there is a real movement.
        nlohmann::json target = {{"id", "flightTarget"}, {"name", "Target"},
                                 {"components", {{{"type", "RectTransform"}, {"fields", {{"anchoredPosition", {300, 800}}}}}}}};
        nlohmann::json file2 = {{"objects", {{{"name", "Flight"},
                                               {"components", {{{"type", "RectTransform"}, {"fields", {{"sizeDelta", {1080, 1920}}}}}}},
                                               {"children", {copy, target}}}}}};
        auto* root = InstantiateJson(file2, &MakeCanvas()->GetTransform());
        targetObject = FindByName(*root, "Target");
        return root->GetComponentInChildren<MovingCoinAnimator>();
    }
    Engine::SceneObject* targetObject = nullptr;
};

TEST_F(CoinFlightTest, FirstArrivalAndLastArrivalCallBackOnce) {
    MovingCoinAnimator* flight = Build(4);
    Frames(1);
    for (auto& coin : flight->Coins()) EXPECT_FALSE(coin->GetSceneObject().ActiveSelf()) << "hidden at start";
    // Lists of times instead of flags: a callback that fires twice shows up as a second entry.
    std::vector<double> first, last;
    double start = Engine::Time::UnscaledTime();
    flight->Move([&] { first.push_back(Engine::Time::UnscaledTime() - start); },
                 [&] { last.push_back(Engine::Time::UnscaledTime() - start); });
    for (auto& coin : flight->Coins()) EXPECT_TRUE(coin->GetSceneObject().ActiveSelf());
    // Well past the expected last arrival at 1.90 s, so a late extra call would be recorded too.
    RunFor(3.0);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(last.size(), 1u);
    // Coin i: 0.05 (i + 1) s delay, 0.5 s burst, 0.2 s pause, 1 s flight.
    EXPECT_NEAR(first[0], 1.75, 0.05);
    // For the last of the four coins, i = 3: 0.20 + 0.5 + 0.2 + 1 = 1.90 s. The first one arrives
    // 0.15 s earlier, which is three steps of the delay.
    EXPECT_NEAR(last[0], 1.90, 0.05);
    EXPECT_EQ(flight->GetDuration(), 1.0f);
    Engine::Vec3 target = targetObject->GetTransform().Position();
    for (auto& coin : flight->Coins()) {
        EXPECT_FALSE(coin->GetSceneObject().ActiveSelf());
        EXPECT_NEAR((coin->Position() - target).Length(), 0.0f, 0.5f);
    }
}

// Both callbacks hang on a coin arriving. With no coins Move stays silent, so a caller that waits
// for the last arrival must handle the empty list itself.
TEST_F(CoinFlightTest, AnEmptyCoinListCallsNeitherCallback) {
    MovingCoinAnimator* flight = Build(0);
    Frames(1);
    int calls = 0;
    flight->Move([&] { ++calls; }, [&] { ++calls; });
    RunFor(3.0);
    EXPECT_EQ(calls, 0);
}

// A scene that places the three panels from their templates and opens them by content type.
class PanelSceneTest : public ScreensTest {
protected:
    // The manager starts with one variation, "Default", that has no panels. The two slots refer to
    // it as "nav:PanelManager", an object id followed by a component type, and each adds the panel
    // made from its template.
    void SetUp() override {
        ScreensTest::SetUp();
        const char* scene = R"({
          "objects": [ { "name": "UI Root", "children": [
            { "id": "nav", "name": "Navigation", "components": [
                { "type": "PanelManager", "fields": { "Variations": { "m_keys": ["Default"], "m_values": [ { "m_keys": [], "m_values": [] } ] } } } ] },
            { "id": "canvas", "name": "Canvas", "components": [
                { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [540, 960], "sizeDelta": [1080, 1920] } },
                { "type": "Canvas", "fields": {} } ],
              "children": [
                { "name": "Loading Slot", "components": [
                    { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                    { "type": "UiTemplateSlot", "fields": { "_template": { "template": "UI/LoadingPanel" }, "_manager": { "ref": "nav:PanelManager" } } } ] },
                { "name": "InGame Slot", "components": [
                    { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                    { "type": "UiTemplateSlot", "fields": { "_template": { "template": "UI/InGamePanel" }, "_manager": { "ref": "nav:PanelManager" } } } ] } ] } ] } ] })";
        auto templ = Engine::AssetDatabase::ParseTemplate(scene, "PanelScene");
        Engine::Instantiate(*templ);
    }
};

TEST_F(PanelSceneTest, SlotsDefineTheirPanelsAndTheCaptionFollowsProgress) {
    auto* panels = ZorbetNavigation::Nav::Panel();
    ASSERT_NE(panels, nullptr);
    // Checked before any frame has run: the slots register their panels during Instantiate, so
    // Open can follow directly.
    ASSERT_TRUE(panels->Definitions().ContainsKey(Game::Scripts::Models::GameContentTypes::LoadingPanel));
    ASSERT_TRUE(panels->Definitions().ContainsKey(Game::Scripts::Models::GameContentTypes::InGamePanel));
    panels->Open(Game::Scripts::Models::GameContentTypes::LoadingPanel);
    Frames(1);
    EXPECT_TRUE(panels->CompareActiveContentType("LoadingPanel"));

    panels->ChangePanel(Game::Scripts::Models::GameContentTypes::InGamePanel);
    RunFor(0.1);
    ASSERT_TRUE(panels->CompareActiveContentType("InGamePanel"));
    auto* inGame = panels->GetDefinition<InGamePanel>();
    ASSERT_NE(inGame, nullptr);
    auto* caption = FindByName(inGame->GetSceneObject(), "Level Caption")->GetComponent<Engine::Text>();
    // Neither the tutorial flag nor a level has been set in this test yet, so this is the caption
    // for a player who has not finished the tutorial.
    EXPECT_EQ(caption->GetText(), "TUTORIAL");

    PlayerData::Instance().SetTutorialPlayed(true);
    PlayerData::Instance().SetPlayerLevel(7);
    // The player data changed while the panel was open, and the new caption is asked for only
    // after it is closed and opened again. No frame runs after Open, so the text must be refreshed
    // by opening itself.
    panels->Close();
    EXPECT_FALSE(inGame->GetSceneObject().ActiveSelf());
    panels->Open(Game::Scripts::Models::GameContentTypes::InGamePanel);
    EXPECT_EQ(caption->GetText(), "LEVEL 7");
}

}  // namespace
}  // namespace ScreensTests

namespace ScreensTests {
namespace {

class MainSceneTest : public ScreensTest {};

// The screens as the main scene places them: one slot with UI/Screens (the panel manager, the
// screens canvas with the three panel slots, the crossfade canvas).
TEST_F(MainSceneTest, ScreensDefineThePanelsAndTheCrossfade) {
    nlohmann::json scene = {{"objects",
                             {{{"name", "Screens"},
                               {"components",
                                {{{"type", "UiTemplateSlot"}, {"fields", {{"_template", {{"template", "UI/Screens"}}}}}}}}}}}};
    // No canvas is passed as parent, because the UI/Screens template brings its own.
    InstantiateJson(scene, nullptr);
    auto* panels = ZorbetNavigation::Nav::Panel();
    ASSERT_NE(panels, nullptr);
    for (const char* type : {"LoadingPanel", "InGamePanel", "GameOverPanel"})
        EXPECT_TRUE(panels->Definitions().ContainsKey(type)) << type;
    ASSERT_NE(CrossfadeBehaviour::Instance(), nullptr);
    EXPECT_FALSE(CrossfadeBehaviour::Instance()->GetSceneObject().ActiveSelf());
    Frames(1);
    auto* gameOver = panels->GetDefinition<GameOverPanel>();
    ASSERT_NE(gameOver, nullptr);
    EXPECT_FALSE(gameOver->AdsAvailable()) << "shipped without ads";
    EXPECT_TRUE(gameOver->IsLeaderboardActive()) << "shipped with the league table";
    EXPECT_EQ(gameOver->LeaderboardTableElement()->LeagueData().size(), 6u);
    bool completed = false;
    // The parameters carry the content type, so ChangePanel needs no name here. The 150 is the
    // reward that must be in the balance after the claim, and the callback reports that the panel
    // has finished.
    panels->ChangePanel(std::make_shared<Game::Scripts::Models::GameOverPanelParams>(true, 150, [&] { completed = true; }));
    EXPECT_TRUE(panels->CompareActiveContentType("GameOverPanel"));
    // The claim button is not usable from the start, so the test waits for it, up to 6 s. Pressing
    // it earlier would not test what a player can do.
    RunUntil([&] { return gameOver->ClaimButton()->Interactable(); }, 6);
    gameOver->ClaimButton()->Press();
    RunUntil([&] { return completed; }, 5);
    EXPECT_TRUE(completed);
    EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), 150);
}

}  // namespace
}  // namespace ScreensTests

namespace ScreensTests {
namespace {

// The state changes as soon as a slide is called, while the body still has to travel. That is how
// the second SlideLeft knows there is nothing to do; if it moved the part again, the body would
// head for 600 to the left instead of 300.
TEST_F(CounterTest, SlidesMoveThePartOnceAndSettleOnTheAnchorPoint) {
    Build();
    Frames(1);
    Engine::Vec3 left = FindByName(*root, "Left Point")->GetTransform().Position();
    float startX = body->LocalPosition().x;
    element->SlideLeft();
    EXPECT_EQ(element->GetCoinBarPos(), CoinBarPos::CoinBarLeft);
    element->SlideLeft();  // already left: nothing more
    // The slide has two stages: after 0.76 s the body is 300 left of its start in local units, and
    // by 0.91 s it stands exactly on the Left Point, which is compared in world space.
    RunFor(0.76);
    EXPECT_NEAR(body->LocalPosition().x, startX - 300, 0.5f);
    RunFor(0.15);
    EXPECT_NEAR((body->Position() - left).Length(), 0.0f, 0.01f);
    element->SlideRight();
    EXPECT_EQ(element->GetCoinBarPos(), CoinBarPos::CoinBarRight);
    RunFor(0.95);
    EXPECT_NEAR((body->Position() - FindByName(*root, "Right Point")->GetTransform().Position()).Length(), 0.0f, 0.01f);
}

class GradientTest : public ScreensTest {};

TEST_F(GradientTest, LabelRunsThroughTheKeysAndTheLastKeyTakesWhatRemains) {
    auto* canvas = MakeCanvas();
    nlohmann::json file = {{"objects",
                            {{{"name", "Label"},
                              {"components", {{{"type", "RectTransform"}, {"fields", nlohmann::json::object()}},
                                              {{"type", "Text"}, {"fields", {{"text", "x"}}}}}}}}}};
    auto* label = InstantiateJson(file, &canvas->GetTransform())->GetComponent<Engine::Text>();
    using Game::Scripts::Helpers::ColorExtensions;
    using Game::Scripts::Helpers::Gradient;
    const Engine::Color red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    // Key times are fractions of the whole duration. Over 2 s green is due at 0.5 x 2 = 1 s. Blue
    // at 0.75 would be due at 1.5 s, but as the last key it is stretched to the end, so the
    // sequence fills the 2 s it was asked for.
    Gradient g{{{red, 0.0f}, {green, 0.5f}, {blue, 0.75f}}};
    auto seq = ColorExtensions::DOGradientColor(*label, g, 2.0f);
    EXPECT_EQ(label->GetColor(), red) << "a first key at time 0 is set at once";
    EXPECT_NEAR(seq.Duration(), 2.0f, 1e-4f) << "1 s to green, the remaining 1 s to blue";
    // Just after the green key. The blend to blue has already begun and green has dropped by about
    // 0.02, which the tolerance of 0.05 covers.
    RunFor(1.02);
    EXPECT_NEAR(label->GetColor().g, 1.0f, 0.05f);
    RunFor(1.0);
    EXPECT_EQ(label->GetColor(), blue);
    // Only the alpha is replaced, and the result is a new colour: red is const and keeps its alpha
    // of 1.
    EXPECT_EQ(ColorExtensions::Alpha(red, 0.25f), (Engine::Color{1, 0, 0, 0.25f}));
}

}  // namespace
}  // namespace ScreensTests
