// The game-over panel built from its template, with and without ads, with and without the league
// table, opened directly the way the panel manager opens it.
#include <set>

#include <gtest/gtest.h>

#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "game/screens/GameOverPanel.h"
#include "game/screens/KiloFormatter.h"
#include "game/screens/SuccessWordsElement.h"
#include "game/stats/PlayerData.h"
#include "tests/game/screens/ScreensFixture.h"

namespace ScreensTests {
namespace {

using Game::Scripts::Helpers::KiloFormatter;
using Game::Scripts::Models::GameOverPanelParams;
using Game::Scripts::Models::PlayerData;
using namespace Game::Scripts::UI;

// Drives a game-over panel through its public entry points and checks what the player would see
// and receive. Each panel test patches the JSON template, instantiates it under a canvas, opens it
// with shared params, then advances game time until the claim button accepts input. Texts, scales,
// positions, the stored currency and the completion counter are then compared with expected
// values. Build must run before any lookup by name, because it sets the root those lookups start
// from.
class GameOverPanelTest : public ScreensTest {
protected:
    // Fields are changed in the JSON before instantiation, so the panel comes up with them already
    // in place. An empty multiplier list keeps the template's values. The field labels are
    // blanked, so any label text found later was written by the panel itself.
    GameOverPanel* Build(bool ads, bool leaderboard, std::vector<int> multipliers = {}, float gaugeEndX = 415) {
        nlohmann::json file = TemplateJson("UI/GameOverPanel.json");
        auto& fields = Fields(file, "gameOver", "GameOverPanel");
        fields["_adsAvailable"] = ads;
        fields["_isLeaderboardActive"] = leaderboard;
        for (std::size_t i = 0; i < multipliers.size(); ++i) fields["_multiplierFields"][i]["MultiplierValue"] = multipliers[i];
        // The labels are written from the values at the first opening (with ads).
        for (int i = 0; i < 5; ++i) Fields(file, "field" + std::to_string(i) + "Text", "Text")["text"] = "";
        Fields(file, "gaugeEnd", "RectTransform")["anchoredPosition"][0] = gaugeEndX;
        root = InstantiateJson(file, &MakeCanvas()->GetTransform());
        return root->GetComponent<GameOverPanel>();
    }
    // The caller gets the same params object the panel holds, which lets a test read a reward the
    // panel fills in. The callback captures the fixture and counts completions, so a double
    // completion shows as 2.
    std::shared_ptr<GameOverPanelParams> Open(GameOverPanel* panel, bool success, int coins) {
        auto params = std::make_shared<GameOverPanelParams>(success, coins, [this] { ++completed; });
        panel->OpenPanel(params);
        return params;
    }
    // The manager's close: the panel's Close(), then OnClosed() once more.
    static void CloseLikeTheManager(GameOverPanel* panel) {
        panel->Close();
        panel->OnClosed();
    }
    // A null claim button counts as not interactable, so this can be polled while waiting.
    bool Interactive(GameOverPanel* panel) {
        auto* claim = panel->ClaimButton();
        return claim && claim->Interactable();
    }
    Engine::Button* Button(const std::string& name) { return FindByName(*root, name)->GetComponent<Engine::Button>(); }
    Engine::Text* TextNamed(const std::string& parent) {
        return FindByName(*FindByName(*root, parent), "Amount")->GetComponent<Engine::Text>();
    }

    Engine::SceneObject* root = nullptr;
    int completed = 0;
};

TEST_F(GameOverPanelTest, EndMessageForTutorialAndLaterLevels) {
    struct Case {
        bool tutorialPlayed;
        int level;
        bool success;
        const char* text;
    } cases[] = {
        {false, 1, true, "TUTORIAL\nCOMPLETED!"},
        {false, 1, false, "TRY\nAGAIN"},
        {true, 7, true, "LEVEL 7\nCOMPLETED!"},
        {true, 7, false, "TRY\nAGAIN"},
    };
    // One panel serves all four cases, so each pass also checks that reopening replaces the
    // message, emoji and rays left by the previous result.
    GameOverPanel* panel = Build(false, false);
    for (auto& c : cases) {
        // Player data has to be set before Open, since the message is checked straight after
        // opening with no frame run in between.
        PlayerData::Instance().SetTutorialPlayed(c.tutorialPlayed);
        PlayerData::Instance().SetPlayerLevel(c.level);
        Open(panel, c.success, 150);
        EXPECT_EQ(panel->LevelCompleteMessage()->GetText(), c.text);
        EXPECT_TRUE(panel->GetSceneObject().ActiveSelf());
        // The emoji follows the result.
        auto* emoji = FindByName(*root, "Emoji")->GetComponent<Engine::Image>();
        EXPECT_EQ(emoji->SpritePath(), c.success ? "Sprites/UI/EmojiVictory" : "Sprites/UI/EmojiDefeat");
        EXPECT_EQ(FindByName(*root, "Rays")->ActiveSelf(), c.success);
        RunFor(0.7);
        CloseLikeTheManager(panel);
    }
}

TEST_F(GameOverPanelTest, WrongRecordIsNotShown) {
    GameOverPanel* panel = Build(false, true);
    // The name matches the panel but the record is a plain PanelParams without a result or reward,
    // so the type alone must keep the panel inactive.
    panel->OpenPanel(std::make_shared<ZorbetNavigation::Models::PanelParams>("GameOverPanel"));
    EXPECT_FALSE(panel->GetSceneObject().ActiveSelf());
}

TEST_F(GameOverPanelTest, MissingRewardIsDrawnAsAMultipleOfTenFrom1000To1990) {
    GameOverPanel* panel = Build(false, false);
    std::set<int> seen;
    // The range in steps of ten holds 100 values, so 40 draws give about 33 different ones on
    // average. Asking for more than 10 catches a constant or stuck draw with little risk of a
    // chance failure.
    for (int i = 0; i < 40; ++i) {
        auto params = Open(panel, true, -1);
        // The reward of -1 passed in is replaced in the shared params, so the drawn amount is read
        // back from there.
        int coins = params->EarnedCoin;
        EXPECT_GE(coins, 1000);
        EXPECT_LE(coins, 1990);
        EXPECT_EQ(coins % 10, 0);
        EXPECT_EQ(panel->EarnedAmountText()->GetText(), "+" + std::to_string(coins));
        // Without ads no multiplier applies, so this text shows the plain reward in short format.
        EXPECT_EQ(panel->MultipliedAmountText()->GetText(), KiloFormatter::KiloFormat(coins));
        seen.insert(coins);
        CloseLikeTheManager(panel);
    }
    EXPECT_GT(seen.size(), 10u);
}

TEST_F(GameOverPanelTest, WithAdsTheMultipliedTextFollowsTheFieldUnderTheNeedle) {
    // Field right edges (pivot on the right) at x -257, -87, 83, 253, 423; the needle travels past
    // the last one.
    const std::vector<int> values = {2, 3, 5, 4, 6};
    // Edges are in ascending order and pair with the multipliers by index.
    const float edges[] = {-257, -87, 83, 253, 423};
    GameOverPanel* panel = Build(true, false, values, 600);
    Open(panel, true, 150);
    EXPECT_EQ(panel->EarnedAmountText()->GetText(), "+150");
    EXPECT_EQ(FindByName(*FindByName(*root, "Field x5"), "Label")->GetComponent<Engine::Text>()->GetText(), "x5");
    EXPECT_EQ(FindByName(*FindByName(*root, "Field x2"), "Label")->GetComponent<Engine::Text>()->GetText(), "x2");
    RunUntil([&] { return Interactive(panel); }, 5);
    ASSERT_TRUE(Interactive(panel));
    auto* needle = FindByName(*root, "Needle")->GetComponent<Engine::RectTransform>();
    std::set<int> multipliers;
    bool sawBeyondLast = false;
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        float x = needle->AnchoredPosition().x;
        // The first edge strictly right of the needle decides. At x = 100 that is 253, giving
        // multiplier 4 and 600 coins. Beyond 423 no edge matches, so the last multiplier, 6, stays
        // and gives 900.
        int expected = values.back();
        for (std::size_t i = 0; i < values.size(); ++i)
            if (edges[i] > x) {
                expected = values[i];
                break;
            }
        sawBeyondLast = sawBeyondLast || x > edges[4];
        multipliers.insert(expected);
        // ASSERT stops at the first wrong frame instead of repeating the failure for the rest of
        // the sweep.
        ASSERT_EQ(panel->MultipliedAmountText()->GetText(), KiloFormatter::KiloFormat(150 * expected)) << "x " << x;
        ASSERT_EQ(panel->ResultEarnedAmount(), 150 * expected);
    }
    // These two checks prove the sweep crossed all five fields and the stretch past the last edge;
    // a needle standing still would pass the loop alone.
    EXPECT_TRUE(sawBeyondLast);
    EXPECT_EQ(multipliers.size(), 5u);
}

TEST_F(GameOverPanelTest, RejectCountsDownAndCreditsThePlainReward) {
    // A non-zero starting balance shows that the reward is added, 40 + 150 = 190, and does not
    // overwrite it.
    PlayerData::Instance().SetCurrencyAmount(40);
    GameOverPanel* panel = Build(true, true);
    Open(panel, false, 150);
    RunUntil([&] { return Interactive(panel); }, 6);
    ASSERT_TRUE(Interactive(panel));
    // The gauge needs to have multiplied the result first, otherwise finding 150 after the reject
    // would prove nothing.
    RunFor(0.3);
    EXPECT_NE(panel->ResultEarnedAmount(), 150) << "the gauge multiplies the reward";
    Engine::Button* reject = Button("Reject Button");
    RunFor(2.3);  // the reject button pops in 2 s after the table's climb
    reject->Press();
    EXPECT_EQ(panel->ResultEarnedAmount(), 150);
    EXPECT_EQ(panel->MultipliedAmountText()->GetText(), "150");
    EXPECT_FALSE(reject->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(panel->ClaimButton()->GetSceneObject().ActiveSelf());
    Engine::Text* earned = panel->EarnedAmountText();
    RunFor(0.5);
    int mid = std::stoi(earned->GetText());
    EXPECT_GT(mid, 0);
    EXPECT_LT(mid, 150);
    RunFor(0.6);
    EXPECT_EQ(earned->GetText(), "0");
    EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), 40) << "not before the first coin lands";
    // This brings the time since the press to 1.85 s, after the first coin but before completion.
    // The next wait ends at 3.35 s, when completion has fired and a second credit would have
    // shown.
    RunFor(0.75);
    EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), 190);
    EXPECT_EQ(completed, 0);
    RunFor(1.5);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(PlayerData::Instance().CurrencyAmount(), 190) << "credited once";
}

TEST_F(GameOverPanelTest, ClaimCreditsAtTheFirstCoinAndCompletesOneSecondAfterTheLast) {
    GameOverPanel* panel = Build(false, true);
    Open(panel, true, 120);
    RunUntil([&] { return Interactive(panel); }, 6);
    ASSERT_TRUE(Interactive(panel));
    double start = Engine::Time::UnscaledTime();
    panel->ClaimButton()->Press();
    // Waiting for exactly 120 relies on the balance being 0 when the test starts.
    double credited = RunUntil([] { return PlayerData::Instance().CurrencyAmount() == 120; }, 5);
    // The second wait is measured from the moment of the credit, so both parts are added to get
    // the time since the press.
    double done = credited + RunUntil([&] { return completed == 1; }, 5);
    (void)start;
    // Eight coins: the first lands after 1.75 s, the last after 2.1 s; then one second.
    EXPECT_NEAR(credited, 1.75, 0.06);
    EXPECT_NEAR(done, 3.1, 0.06);
}

TEST_F(GameOverPanelTest, SecondOpeningAddsNoListenerAndStartsShrunkAndRaised) {
    GameOverPanel* panel = Build(false, true);
    auto* top = FindByName(*root, "Top Area")->GetComponent<Engine::RectTransform>();
    Open(panel, true, 100);
    // Kept for comparison after the second opening; a list that grew on each opening would then
    // hold 8 elements.
    std::size_t shrunk = panel->ShrinkedElements().size();
    EXPECT_EQ(shrunk, 4u) << "claim button, earned amount, coin counter, end message";
    RunFor(4);
    for (auto& e : panel->ShrinkedElements()) EXPECT_EQ(e->LocalScale(), Engine::Vec3::One());
    EXPECT_EQ(top->AnchoredPosition().y, 0);
    CloseLikeTheManager(panel);
    EXPECT_FALSE(panel->GetSceneObject().ActiveSelf());
    // Closing puts the elements back to zero scale and the top area back to its raised position,
    // undoing the finished entrance checked above.
    for (auto& e : panel->ShrinkedElements()) EXPECT_EQ(e->LocalScale(), Engine::Vec3::Zero());
    EXPECT_EQ(top->AnchoredPosition(), (Engine::Vec2{0, 225}));

    Open(panel, false, 100);
    // Subscribing on each opening would leave two handlers here, and one press would then claim
    // twice.
    EXPECT_EQ(panel->ClaimButton()->OnClick().HandlerCount(), 1u);
    EXPECT_EQ(panel->ShrinkedElements().size(), shrunk);
    for (auto& e : panel->ShrinkedElements()) EXPECT_EQ(e->LocalScale(), Engine::Vec3::Zero());
    EXPECT_EQ(top->AnchoredPosition(), (Engine::Vec2{0, 225}));
    // A couple of frames is enough to see the top area leave its raised position, so the entrance
    // does play again.
    Frames(2);
    EXPECT_LT(top->AnchoredPosition().y, 225);
}

TEST_F(GameOverPanelTest, PraiseWordShotTwiceCompletesOnlyTheSecond) {
    auto* canvas = MakeCanvas();
    nlohmann::json file = {{"objects",
                            {{{"name", "Praise"},
                              {"components",
                               {{{"type", "RectTransform"}, {"fields", {{"sizeDelta", {600, 200}}}}},
                                {{"type", "Text"}, {"fields", {{"text", ""}}}},
                                {{"type", "SuccessWordsElement"}, {"fields", nlohmann::json::object()}}}}}}}};
    auto* word = InstantiateJson(file, &canvas->GetTransform())->GetComponent<SuccessWordsElement>();
    Frames(1);
    EXPECT_FALSE(word->GetSceneObject().ActiveSelf());
    int started = 0, done = 0;
    // The two shots add different amounts to the done counter: 10 at the end means only the second
    // completed, 1 only the first, and 11 both. Both start callbacks are still expected.
    word->ShootRandomWord([&] { ++started; }, [&] { ++done; });
    Frames(3);
    word->ShootRandomWord([&] { ++started; }, [&] { done += 10; });
    auto* label = word->GetComponent<Engine::Text>();
    const auto& words = SuccessWordsElement::Words;
    // The word is picked at random, so only its membership in the list can be checked.
    EXPECT_NE(std::find(words.begin(), words.end(), label->GetText()), words.end());
    // Long enough for the second shot to finish, and for a completion left over from the first to
    // show up in the counter.
    RunFor(2.2);
    EXPECT_EQ(started, 2);
    EXPECT_EQ(done, 10);
    EXPECT_FALSE(word->GetSceneObject().ActiveSelf());
}

}  // namespace
}  // namespace ScreensTests
