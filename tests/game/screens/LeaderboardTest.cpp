// The simulated league table of the game-over panel's template, driven directly, and the flags.
#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/platform/Log.h"
#include "game/screens/CountryFlagsContainer.h"
#include "game/screens/GameOverPanel.h"
#include "game/screens/LeaderboardTableElement.h"
#include "game/stats/PlayerData.h"
#include "tests/game/screens/ScreensFixture.h"

namespace ScreensTests {
namespace {

using CpiTemplate::ZorbetFakeLeaderboard::Scripts::LeagueData;
using CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardCompetitorElement;
using CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardTableElement;
using CpiTemplate::ZorbetFakeLeaderboard::UI::LeagueIndicatorState;
using Game::Scripts::Models::PlayerData;
using Game::Scripts::Models::Leaderboards::CountryFlagsContainer;

class LeaderboardTest : public ScreensTest {
protected:
    // With no argument the template's own leagues are used. Otherwise the list is replaced before
    // instantiation, and a test that gives equal minimum and maximum progress fixes the number of
    // places climbed, which is otherwise drawn from that range.
    LeaderboardTableElement* Build(std::vector<LeagueData> leagues = {}) {
        nlohmann::json file = TemplateJson("UI/GameOverPanel.json");
        if (!leagues.empty()) {
            auto& list = Fields(file, "table", "LeaderboardTableElement")["_leagueData"];
            list = nlohmann::json::array();
            for (auto& l : leagues)
                list.push_back({{"LeagueName", l.LeagueName}, {"PlayerCount", l.PlayerCount},
                                {"MINProgressAmount", l.MINProgressAmount}, {"MAXProgressAmount", l.MAXProgressAmount}});
        }
        root = InstantiateJson(file, &MakeCanvas()->GetTransform());
        // The panel and the table are both switched on by hand, since no panel manager opens them
        // here, and the lookup includes inactive objects for the same reason. Initialize comes
        // before the first UpdateLeaderboard in each test.
        root->SetActive(true);
        auto* table = root->GetComponentInChildren<LeaderboardTableElement>(true);
        table->GetSceneObject().SetActive(true);
        table->Initialize();
        return table;
    }
    // The rows' shown positions, top to bottom as they stand on the screen.
    std::vector<std::string> RowsTopToBottom(LeaderboardTableElement* table) {
        // A copy of the list, so sorting it leaves the frame's own order alone. A larger y is
        // higher on the screen, hence the descending comparison. It is needed because rows change
        // places during a climb and their order in the list no longer tells where they stand.
        auto rows = table->CompetitorsFrame()->CompetitorElements();
        std::sort(rows.begin(), rows.end(), [](auto& a, auto& b) {
            return a->Rect()->AnchoredPosition().y > b->Rect()->AnchoredPosition().y;
        });
        std::vector<std::string> out;
        for (auto& r : rows) out.push_back(r->PositionText()->GetText() + (r->IsPlayer ? " YOU" : ""));
        return out;
    }
    // Runs the climb; returns the seconds until the table reported its completion.
    double Climb(LeaderboardTableElement* table) {
        bool done = false;
        int raised = 0;
        // Counts the event apart from the callback: both must report the end of the climb, and the
        // event exactly once.
        auto sub = table->ProgressUpdateCompleted.Listen([&] { ++raised; });
        table->PlayUpdateAnimation([&] { done = true; });
        double t = RunUntil([&] { return done; }, 6);
        EXPECT_TRUE(done);
        EXPECT_EQ(raised, 1);
        return t;
    }
    Engine::SceneObject* root = nullptr;
};

TEST_F(LeaderboardTest, FirstGameOverOfANewPlayerPromotesToTheFirstLeagueAtItsLastPlace) {
    LeaderboardTableElement* table = Build();
    const auto& first = table->LeagueData().at(0);
    ASSERT_EQ(table->LeagueData().size(), 6u);
    table->UpdateLeaderboard();
    EXPECT_EQ(PlayerData::Instance().LeaderboardLeagueIndex(), 0);
    // A new player enters at the last place, which is the league's player count.
    EXPECT_EQ(table->PlayerCurrentPosition(), first.PlayerCount);
    int a = table->ProgressAmount();
    EXPECT_GE(a, first.MINProgressAmount);
    EXPECT_LE(a, first.MAXProgressAmount);
    EXPECT_EQ(table->LeagueIndicatorText()->GetText(), first.LeagueName + " LEAGUE");
    // Before the climb the rows show the places around the old position.
    std::vector<std::string> before = RowsTopToBottom(table);
    // The player stands in the middle of five rows, with two places on either side. At the last
    // place the rows below run past the league's size: with p players they show p + 1 and p + 2.
    int p = first.PlayerCount;
    EXPECT_EQ(before, (std::vector<std::string>{"#" + std::to_string(p - 2), "#" + std::to_string(p - 1),
                                                "#" + std::to_string(p) + " YOU", "#" + std::to_string(p + 1),
                                                "#" + std::to_string(p + 2)}));
    Climb(table);
    EXPECT_EQ(PlayerData::Instance().LeaderboardPosition(), p - a);
    // Index 2 is the middle row, so the player is in the centre again after the climb.
    EXPECT_EQ(RowsTopToBottom(table)[2], "#" + std::to_string(p - a) + " YOU");
}

TEST_F(LeaderboardTest, ACappedClimbEndsAtFirstWithTheFirstPositionFrameAndPromotesNextTime) {
    // The numbers are player count, minimum and maximum progress. Progress is fixed at 5, but from
    // place 3 only two places are left above, so the amount is capped at 3 - 1 = 2.
    LeaderboardTableElement* table = Build({{"A", 10, 5, 5}, {"B", 12, 5, 5}});
    PlayerData::Instance().SetLeaderboardLeagueIndex(0);
    PlayerData::Instance().SetLeaderboardPosition(3);
    table->UpdateLeaderboard();
    EXPECT_EQ(table->ProgressAmount(), 2);
    LeaderboardCompetitorElement* player = table->CompetitorsFrame()->PlayerElement();
    ASSERT_NE(player, nullptr);
    // A climb that ends at first place can't keep two rows above the player, so the player takes
    // the second row instead of the middle one. The frame for first place is already chosen by
    // UpdateLeaderboard, before the climb starts.
    EXPECT_EQ(table->CompetitorsFrame()->PlayerArrayPosition(), 1);
    EXPECT_EQ(player->OuterFrame()->SpritePath(), "Sprites/UI/RowFrameFirst");
    EXPECT_TRUE(player->OuterFrame()->GetSceneObject().ActiveSelf());
    Climb(table);
    EXPECT_EQ(player->PositionText()->GetText(), "#1");
    EXPECT_EQ(PlayerData::Instance().LeaderboardPosition(), 1);
    EXPECT_EQ(RowsTopToBottom(table)[1], "#1 YOU");

    // Reset readies the rows for another round. The player is now first in league A, so the next
    // update moves on to league B and its last place, 12.
    table->Reset();
    table->UpdateLeaderboard();
    EXPECT_EQ(PlayerData::Instance().LeaderboardLeagueIndex(), 1);
    EXPECT_EQ(table->PlayerCurrentPosition(), 12);
    EXPECT_EQ(table->LeagueIndicatorText()->GetText(), "B LEAGUE");
}

TEST_F(LeaderboardTest, TheCompletedTableCompletesAtOnce) {
    LeaderboardTableElement* table = Build({{"A", 10, 3, 3}, {"B", 8, 3, 3}});
    // First place in the last league: there is nowhere left to climb and no league to promote to.
    PlayerData::Instance().SetLeaderboardLeagueIndex(1);
    PlayerData::Instance().SetLeaderboardPosition(1);
    table->UpdateLeaderboard();
    EXPECT_TRUE(table->IsLeaderboardCompleted());
    EXPECT_EQ(PlayerData::Instance().LeaderboardLeagueIndex(), 1);
    bool done = false;
    // No frame runs before the check, so the callback must be called inside PlayUpdateAnimation. A
    // panel that waits for it would otherwise hang on a finished table.
    table->PlayUpdateAnimation([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(PlayerData::Instance().LeaderboardPosition(), 1);
}

TEST_F(LeaderboardTest, IndicatorsShowPassedCurrentAndLocked) {
    LeaderboardTableElement* table = Build();
    PlayerData::Instance().SetLeaderboardLeagueIndex(2);
    PlayerData::Instance().SetLeaderboardPosition(40);
    table->UpdateLeaderboard();
    auto indicators = root->GetComponentsInChildren<CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardLeagueIndicatorElement>(true);
    ASSERT_EQ(indicators.size(), 6u);
    std::vector<LeagueIndicatorState> states;
    // The state follows from the league index 2: lower indices are passed, the index itself is
    // current and higher ones are locked.
    for (auto* i : indicators) states.push_back(i->State());
    EXPECT_EQ(states, (std::vector<LeagueIndicatorState>{LeagueIndicatorState::Passed, LeagueIndicatorState::Passed,
                                                          LeagueIndicatorState::Current, LeagueIndicatorState::Locked,
                                                          LeagueIndicatorState::Locked, LeagueIndicatorState::Locked}));
}

TEST_F(LeaderboardTest, ReorderingTimeRunsFromHalfASecondToTwoSeconds) {
    struct Case {
        int places;
        float seconds;
    } cases[] = {{0, 0.5f}, {1, 0.5f}, {2, 0.5f + 1.5f / 19}, {20, 2.0f}, {25, 2.0f}};
    for (auto& c : cases) EXPECT_NEAR(LeaderboardTableElement::MovementTimeFor(c.places), c.seconds, 1e-5f) << c.places;

    struct Climbs {
        int places;
        double total;
    } climbs[] = {{1, 1.5}, {25, 3.0}};
    for (auto& c : climbs) {
        LeaderboardTableElement* table = Build({{"A", 100, c.places, c.places}});
        PlayerData::Instance().SetLeaderboardLeagueIndex(0);
        PlayerData::Instance().SetLeaderboardPosition(100);
        table->UpdateLeaderboard();
        EXPECT_EQ(table->CompetitorsFrame()->ReorderingTime(), table->GetMovementTime());
        // Scale up 0.5 s, the climb, scale back 0.5 s.
        EXPECT_NEAR(Climb(table), c.total, 0.05) << c.places;
        // Removes this table before the next case builds its own.
        Engine::World::DestroyImmediate(root);
    }
}

TEST_F(LeaderboardTest, AClimbOfSevenFromOneHundredEndsAroundNinetyThree) {
    LeaderboardTableElement* table = Build({{"A", 150, 7, 7}});
    PlayerData::Instance().SetLeaderboardLeagueIndex(0);
    PlayerData::Instance().SetLeaderboardPosition(100);
    table->UpdateLeaderboard();
    EXPECT_EQ(RowsTopToBottom(table), (std::vector<std::string>{"#98", "#99", "#100 YOU", "#101", "#102"}));
    Climb(table);
    EXPECT_EQ(RowsTopToBottom(table), (std::vector<std::string>{"#91", "#92", "#93 YOU", "#94", "#95"}));
    // Every row stands on its slot again.
    std::vector<float> ys;
    for (auto& r : table->CompetitorsFrame()->CompetitorElements()) ys.push_back(r->Rect()->AnchoredPosition().y);
    std::sort(ys.begin(), ys.end());
    // Five slots 55.5 apart around the centre, listed from the bottom up to match the ascending
    // sort.
    const float slots[] = {-111, -55.5f, 0, 55.5f, 111};
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(ys[static_cast<std::size_t>(i)], slots[i], 0.05f);
    // After a climb the rows may have exchanged slots, so standing on some slot is not enough
    // here: Reset must bring every row back to the position it started with.
    table->Reset();
    for (auto& r : table->CompetitorsFrame()->CompetitorElements())
        EXPECT_EQ(r->Rect()->AnchoredPosition(), r->InitialAnchorPosition());
}

TEST_F(LeaderboardTest, MidClimbTheShownPositionsRunInOrderAndNeverRepeat) {
    struct Case {
        std::int32_t from, places;
    };
    // Covers a usual climb, the shortest one, an odd length, one that ends near the top (8 - 5 =
    // 3) and the longest one before the movement time stops growing.
    for (const Case c : {Case{100, 7}, Case{100, 1}, Case{60, 13}, Case{8, 5}, Case{150, 20}}) {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " by " << c.places);
        LeaderboardTableElement* table = Build({{"A", 150, c.places, c.places}});
        PlayerData::Instance().SetLeaderboardLeagueIndex(0);
        PlayerData::Instance().SetLeaderboardPosition(c.from);
        table->UpdateLeaderboard();
        bool done = false;
        int frames = 0, bad = 0;
        table->PlayUpdateAnimation([&] { done = true; });
        // The condition doubles as a probe: it reads the rows each time RunUntil asks whether the
        // climb is over, which catches wrong numbers that show only in passing.
        RunUntil([&] {
            ++frames;
            std::vector<std::string> rows = RowsTopToBottom(table);
            std::vector<int> shown;
            // Skips the "#", and stoi stops at the blank before "YOU", so "#93 YOU" gives 93.
            for (auto& r : rows) shown.push_back(std::stoi(r.substr(1)));
            for (std::size_t i = 1; i < shown.size(); ++i)
                if (shown[i] <= shown[i - 1]) {
                    // Reports the first bad pair with its frame and rows, and merely counts the
                    // rest, to keep one fault from flooding the output.
                    if (bad++ == 0) ADD_FAILURE() << "frame " << frames << ": " << testing::PrintToString(rows);
                }
            return done;
        }, 6);
        EXPECT_TRUE(done);
        // Guards against an empty pass: a climb that ended at once would have given the order
        // check almost nothing to look at.
        EXPECT_GT(frames, 20);
        EXPECT_EQ(bad, 0);
        // The expected place uses the same cap as the table: from 8 by 5 gives 8 - min(5, 7) = 3.
        // The row comes from PlayerArrayPosition because near the top it need not be the middle
        // one.
        EXPECT_EQ(RowsTopToBottom(table)[static_cast<std::size_t>(table->CompetitorsFrame()->PlayerArrayPosition())],
                  "#" + std::to_string(c.from - std::min(c.places, c.from - 1)) + " YOU");
        table->Reset();
        Engine::World::Destroy(root);
        Frames(1);
    }
}

TEST_F(LeaderboardTest, FlagsByCodeWithDefaultAndTheEmptyCodeError) {
    auto flags = Engine::AssetDatabase::LoadDataAsset<CountryFlagsContainer>("UI/CountryFlags");
    EXPECT_GE(flags->Flags().Count(), 13u);
    EXPECT_TRUE(flags->Flags().ContainsKey("row"));
    // The container stores sprite paths without an extension, so ".svg" is added to find the file
    // under the asset root.
    for (auto& [code, sprite] : flags->Flags())
        EXPECT_TRUE(std::filesystem::exists(Engine::AssetDatabase::Root() / (sprite + ".svg"))) << code;
    EXPECT_TRUE(std::filesystem::exists(Engine::AssetDatabase::Root() / (flags->DefaultFlag() + ".svg")));

    Engine::LogCapture log;
    EXPECT_EQ(flags->GetFlag("US"), "Sprites/UI/Flags/US");
    // An unknown code quietly falls back to the default flag. The empty code gets the same flag
    // but also logs an error, so the count of zero has to be checked before that call.
    EXPECT_EQ(flags->GetFlag("zz"), flags->DefaultFlag());
    EXPECT_EQ(log.Count(Engine::LogChannel::Error), 0u);
    EXPECT_EQ(flags->GetFlag(""), flags->DefaultFlag());
    EXPECT_TRUE(log.Contains(Engine::LogChannel::Error, "Country Code is NULL or EMPTY!!!"));
    std::string code = flags->GetRandomCountryCode();
    EXPECT_TRUE(flags->Flags().ContainsKey(code));
}

}  // namespace
}  // namespace ScreensTests
