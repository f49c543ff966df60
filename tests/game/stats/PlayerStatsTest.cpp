/*
 * Checks how player stats move between memory and the preferences store. A set clamps and marks a
 * stat dirty in memory, a save writes the dirty stats, and Initialize loads stored values or
 * writes the defaults of absent ones. PlayerStats is static and works on whichever dictionary was
 * last given to Initialize, so the fixture lends it a store for one test at a time. The later
 * tests start this binary again as a child that exits abruptly or is killed, then read what it
 * left on disk. The last ones cover stats that are stored as JSON text.
 */
#include "game/stats/PlayerStats.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "game/stats/PlayerData.h"
#include "game/stats/StatKeys.h"
#include "game/stats/StructuredStats.h"
#include "tests/engine/platform/ChildProcess.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

using namespace Plugins::QenStats;
using namespace Quenta::Plugins::QenStats::Models;
using Game::Scripts::Models::PlayerData;
using Game::Scripts::Models::StatKeys;

namespace {

constexpr std::int64_t kLongMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLongMin = std::numeric_limits<std::int64_t>::min();

// One stat of every kind, with defaults.
StatDictionary AllKinds() {
    // A call builds new stat objects, so a dictionary made after a restart shares no values with
    // the one that was saved. Long and Date come in pairs to hold an extreme or ordinary value
    // beside another extreme.
    StatDictionary d;
    d.Emplace<IntStat>("Int", -100, 100, 0);
    d.Emplace<FloatStat>("Float", -1.0f, 1.0f, 0.0f);
    d.Emplace<LongStat>("Long", kLongMin, kLongMax, 0);
    d.Emplace<LongStat>("LongLow", kLongMin, kLongMax, 0);
    d.Emplace<DateStat>("Date");
    d.Emplace<DateStat>("LastDate");
    d.Emplace<BoolStat>("Bool", false);
    d.Emplace<StringStat>("String", "default");
    return d;
}

const DateTime kSomeDate = DateTime::FromDate(2026, 12, 23, 4, 15, 30);
// Multi-byte UTF-8, quotes and an SQL fragment must come back byte for byte, as data and not as
// part of a statement. The space after \xA9 also ends the hex escape.
const std::string kText = "caf\xC3\xA9 'x'; DROP TABLE prefs; --";

// Every value here differs from its default in AllKinds. That matters because setting an equal
// value leaves a stat clean, and a clean stat would not be saved.
void SetEveryKind() {
    PlayerStats::Set<std::int32_t>("Int", -42);
    PlayerStats::Set<float>("Float", 0.3f);
    // The largest 64-bit value would be rounded by a trip through a double, so it shows whether
    // longs keep all their digits.
    PlayerStats::Set<std::int64_t>("Long", kLongMax);
    PlayerStats::Set<std::int64_t>("LongLow", kLongMin);
    PlayerStats::Set<DateTime>("Date", kSomeDate);
    PlayerStats::Set<DateTime>("LastDate", DateTime(DateTime::MaxTicks));
    PlayerStats::Set<bool>("Bool", true);
    PlayerStats::Set<std::string>("String", kText);
}

class PlayerStatsTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(_store.Open(_dir.Path().string()));
        PlayerStats::SetStore(&_store);
    }
    void TearDown() override {
        // Clears the static pointer while the store it points to still exists; the store is a
        // member and goes away with the fixture.
        PlayerStats::SetStore(nullptr);
        EngineTest::TearDown();
    }
    // Declared before the store, so it is destroyed after it and the folder outlives the open
    // store.
    TestSupport::TempDir _dir;
    Engine::PreferencesStore _store;
};

}  // namespace

TEST_F(PlayerStatsTest, FirstInitializeOnAnEmptyStoreWritesTheEightDefaults) {
    PlayerData data;
    PlayerStats::Initialize(data.Stats);
    EXPECT_EQ(_store.WriteCount(), 8u);
    for (const char* key : {StatKeys::CurrencyAmount, StatKeys::PlayerLevel, StatKeys::FirstLevelCompleted,
                            StatKeys::TutorialPlayed, StatKeys::Vibration, StatKeys::SoundEnabled,
                            StatKeys::LeaderboardLeagueTypeIndex, StatKeys::LeaderboardPosition})
        EXPECT_TRUE(_store.Has(key)) << key;
    EXPECT_EQ(data.PlayerLevel(), 1);
    EXPECT_EQ(data.LeaderboardLeagueIndex(), -1);
    EXPECT_TRUE(data.Vibration());
    EXPECT_TRUE(data.SoundEnabled());
    EXPECT_FALSE(data.TutorialPlayed());
    EXPECT_EQ(data.CurrencyAmount(), 0);
    // The fallback 99 matches neither expected value, so a missing key cannot pass for a stored
    // one. The second check also shows that a bool is stored as the integer 1.
    EXPECT_EQ(_store.GetInt(StatKeys::LeaderboardLeagueTypeIndex, 99), -1);
    EXPECT_EQ(_store.GetInt(StatKeys::SoundEnabled, 99), 1);
    EXPECT_TRUE(PlayerStats::HasStat("LeaderboardLeagueTypeIndex"));
    EXPECT_FALSE(PlayerStats::HasStat("Nope"));

    // A later start reads what is stored and writes nothing.
    _store.SetInt(StatKeys::CurrencyAmount, 250);
    Engine::World::Reset();  // drops the first save task, as a new process would not have it
    // Taken after the SetInt above, so that the test's own write is not counted against
    // Initialize.
    const std::uint64_t before = _store.WriteCount();
    PlayerData again;
    PlayerStats::Initialize(again.Stats);
    EXPECT_EQ(_store.WriteCount(), before);
    EXPECT_EQ(again.CurrencyAmount(), 250);
}

TEST_F(PlayerStatsTest, ThePredefinedCatalogueNamesTwentyFourOtherStatsThatNothingWrites) {
    using Catalogue = Plugins::QenStats::Models::StatKeys;
    std::set<std::string> names;
    for (std::string_view name : Catalogue::All) {
        SCOPED_TRACE(std::string(name));
        // Emptiness needs its own check: the search below finds nothing in an empty name and would
        // let it pass.
        ASSERT_FALSE(name.empty());
        // A stat name is one word: it is the preferences key as it stands.
        EXPECT_EQ(name.find_first_of(" \t\n."), std::string_view::npos);
        names.insert(std::string(name));
    }
    // The set folds repeats, so a name listed twice in place of another would leave fewer than 24.
    EXPECT_EQ(names.size(), 24u) << "24 names, every one once";

    // The game registers none of them, and starting the store on an empty preferences store
    // writes only the game's own eight.
    PlayerData data;
    for (const auto& name : names) EXPECT_FALSE(data.Stats.ContainsKey(name)) << name;
    PlayerStats::Initialize(data.Stats);
    // Initialize leaves the defaults it wrote clean, so this save must add nothing to the eight
    // writes counted below.
    PlayerStats::SaveDirtyStats();
    for (const auto& name : names) EXPECT_FALSE(_store.Has(name)) << name;
    EXPECT_EQ(_store.WriteCount(), 8u);
}

TEST_F(PlayerStatsTest, SetsClampToTheLimitsAndOnlyChangesMarkDirty) {
    PlayerData data;
    PlayerStats::Initialize(data.Stats);
    struct Case {
        const char* key;
        std::int32_t set;
        std::int32_t expect;
        bool dirty;
    };
    // The order matters, since each row starts from the value the previous row left in that stat.
    // CurrencyAmount goes from 0 to 40 and back: -5 clamps to 0 both times, but the first time the
    // value is already 0 and nothing changes, while the second time it replaces 40 and counts as a
    // change.
    const Case cases[] = {
        {"CurrencyAmount", -5, 0, false},  // already 0: clamped to the same value
        {"CurrencyAmount", 40, 40, true},
        {"CurrencyAmount", -5, 0, true},
        {"LeaderboardLeagueTypeIndex", -7, -1, false},
        {"LeaderboardLeagueTypeIndex", 3, 3, true},
        {"PlayerLevel", 0, 1, false},
        {"PlayerLevel", std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " <- " + std::to_string(c.set));
        BaseStat& stat = data.Stats.At(c.key);
        // Clears what an earlier row left behind; after CurrencyAmount is set to 40 the flag would
        // otherwise still be up for the next row.
        stat.SetIsDirty(false);
        int changed = 0;
        auto sub = stat.Changed.Listen([&] { ++changed; });
        PlayerStats::Set<std::int32_t>(c.key, c.set);
        EXPECT_EQ(PlayerStats::Get<std::int32_t>(c.key), c.expect);
        EXPECT_EQ(stat.IsDirty(), c.dirty);
        // The change event follows the value after clamping, not the call: a set that ends on the
        // same value raises nothing.
        EXPECT_EQ(changed, c.dirty ? 1 : 0);
    }
    // Other kinds clamp the same way.
    FloatStat f(-1.0f, 1.0f);
    // Set returns whether the stored value changed. 2.5 is clamped to 1.0 and counts as a change;
    // asking for 1.0 afterwards does not.
    EXPECT_TRUE(f.Set<float>(2.5f));
    EXPECT_EQ(f.Get<float>(), 1.0f);
    EXPECT_FALSE(f.Set<float>(1.0f));
    LongStat l(-10, 10, 0);
    EXPECT_TRUE(l.Set<std::int64_t>(kLongMin));
    EXPECT_EQ(l.Get<std::int64_t>(), -10);
    DateStat d;
    EXPECT_EQ(d.Get<DateTime>(), DateTime(0));
    EXPECT_TRUE(d.Set<DateTime>(kSomeDate));
    EXPECT_EQ(d.Get<DateTime>(), kSomeDate);
    StringStat s("a");
    EXPECT_FALSE(s.Set<std::string>("a"));
    EXPECT_FALSE(s.IsDirty());
    // Constructors keep what they are given, out of range or not.
    EXPECT_EQ(IntStat(0, 10, 50).Get<std::int32_t>(), 50);
    // With no initial value given, an int stat starts at its lower limit, here 3.
    EXPECT_EQ(IntStat(3, 10).Get<std::int32_t>(), 3);
}

TEST_F(PlayerStatsTest, WrongTypesAndNamesAreProgrammingErrors) {
    PlayerData data;
    PlayerStats::Initialize(data.Stats);
    // Get and Set demand the stat's exact type, with no conversion between numbers. The limits are
    // more lenient: further down, GetMax and GetMin hand out an int stat's limits as a 64-bit
    // integer and as a float.
    EXPECT_THROW(PlayerStats::Get<float>("PlayerLevel"), InvalidCastException);
    EXPECT_THROW(PlayerStats::Set<bool>("PlayerLevel", true), InvalidCastException);
    EXPECT_THROW(PlayerStats::Get<std::int32_t>("Missing"), StatKeyNotFoundException);
    try {
        // A try block instead of EXPECT_THROW, because the message is checked too. Reaching the
        // next line means that nothing was thrown.
        PlayerStats::GetMax<bool>("TutorialPlayed");
        ADD_FAILURE() << "no exception";
    } catch (const CustomStatException& e) {
        EXPECT_STREQ(e.what(), "Given Type: Boolean is NOT numerical");
    }
    EXPECT_EQ(PlayerStats::GetMin<std::int32_t>("LeaderboardLeagueTypeIndex"), -1);
    EXPECT_EQ(PlayerStats::GetMax<std::int64_t>("PlayerLevel"), 2147483647);
    EXPECT_EQ(PlayerStats::GetMin<float>("PlayerLevel"), 1.0f);
}

TEST_F(PlayerStatsTest, ChangesReachTheStoreOnlyWhenSavedAndOncePerSave) {
    PlayerData data;
    PlayerStats::Initialize(data.Stats);
    // Counted after Initialize, so the writes of the defaults stay out of the sums below.
    std::uint64_t base = _store.WriteCount();
    data.SetCurrencyAmount(5);
    data.SetCurrencyAmount(7);
    EXPECT_EQ(_store.GetInt("CurrencyAmount"), 0) << "sets touch memory only";
    PlayerStats::SaveDirtyStats();
    // Two sets before one save cost a single write, which carries the last value, 7.
    EXPECT_EQ(_store.WriteCount(), base + 1);
    EXPECT_EQ(_store.GetInt("CurrencyAmount"), 7);
    EXPECT_FALSE(data.Stats.At("CurrencyAmount").IsDirty());
    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(_store.WriteCount(), base + 1);
    data.SetCurrencyAmount(7);
    PlayerStats::SaveDirtyStats();
    EXPECT_EQ(_store.WriteCount(), base + 1) << "setting the same value saves nothing";
}

TEST_F(PlayerStatsTest, PauseWritesAtOnceAndTheSaveTaskEveryFifteenRealSeconds) {
    PlayerData data;
    PlayerStats::Initialize(data.Stats);
    Engine::Time::SetTimeScale(0.0f);  // game time stopped: the save task counts real time
    data.SetTutorialPlayed(true);
    PlayerStats::OnApplicationPause(false);
    EXPECT_EQ(_store.GetInt("TutorialPlayed"), 0) << "resuming saves nothing";
    PlayerStats::OnApplicationPause(true);
    // The change is on disk before any frame has run, so pausing does not wait for the save task.
    EXPECT_EQ(_store.GetInt("TutorialPlayed"), 1);

    // The task's first step (the frame after Initialize) saves, then every 15 s.
    data.SetCurrencyAmount(1);
    Frames(1, 0.25);
    EXPECT_EQ(_store.GetInt("CurrencyAmount"), 1);
    data.SetCurrencyAmount(2);
    // The last save was in the frame just run, so 14.5 s later the next one is still half a second
    // away, and the 0.5 s below brings the wait to exactly 15 s. Steps of 0.25 are exact in
    // binary, so the sum reaches 15 without rounding error.
    RunFor(14.5, 0.25);
    EXPECT_EQ(_store.GetInt("CurrencyAmount"), 1);
    RunFor(0.5, 0.25);
    EXPECT_EQ(_store.GetInt("CurrencyAmount"), 2);
    data.SetPlayerLevel(3);
    // Quitting saves at once as well: no frame runs between the set and the check.
    PlayerStats::OnApplicationQuit();
    EXPECT_EQ(_store.GetInt("PlayerLevel"), 3);
}

TEST_F(PlayerStatsTest, LoadingReplacesStatsKeepingLimitsAndStoredValuesUnclamped) {
    // Below the stat's lower limit of 0. Loading keeps -30 as it is, and the limit takes effect at
    // the next set, where -1 becomes 0.
    _store.SetInt("CurrencyAmount", -30);
    _store.SetInt("PlayerLevel", 12);
    PlayerData data;
    // Holding the old stat keeps it alive, so its address cannot be reused by the new one, and the
    // handler stays attached to an object that still exists.
    std::shared_ptr<BaseStat> before = data.Stats.StatAt("PlayerLevel");
    int changed = 0;
    auto sub = before->Changed.Listen([&] { ++changed; });
    PlayerStats::Initialize(data.Stats);
    EXPECT_NE(data.Stats.StatAt("PlayerLevel"), before) << "loading makes a new stat object";
    EXPECT_EQ(data.PlayerLevel(), 12);
    EXPECT_EQ(data.CurrencyAmount(), -30);
    EXPECT_EQ(PlayerStats::GetMin<std::int32_t>("CurrencyAmount"), 0);
    // This reaches the new stat object. A listener that must survive loading has to be attached
    // after Initialize.
    data.SetPlayerLevel(13);
    EXPECT_EQ(changed, 0) << "handlers of the replaced stat are not carried over";
    data.SetCurrencyAmount(-1);
    EXPECT_EQ(data.CurrencyAmount(), 0);
}

TEST_F(PlayerStatsTest, BadStoredValuesKeepTheDefaultWithAWarning) {
    _store.SetString("Long", "not a number");
    // This text does parse as a number, unlike the one above, but a negative tick count is no
    // valid date, so it takes the date's own path to a warning.
    _store.SetString("Date", "-5");
    StatDictionary stats = AllKinds();
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture log;
    PlayerStats::Initialize(stats);
    ZorbetLog::ZorLog::IsDebugModeOn = false;
    EXPECT_EQ(PlayerStats::Get<std::int64_t>("Long"), 0);
    EXPECT_EQ(PlayerStats::Get<DateTime>("Date"), DateTime(0));
    // The match ends at "Culture: ", leaving open whatever the log puts after it.
    EXPECT_TRUE(log.Contains(Engine::LogChannel::Warning,
                             "[PlayerStats] : Date can not be represented as string with current language info. Culture: "));
    EXPECT_TRUE(log.Contains(Engine::LogChannel::Warning, "Long"));
}

TEST(DateTimeTest, TicksAndTextOfKnownDates) {
    struct Case {
        int y, m, d, hh, mm, ss;
        std::int64_t ticks;
        const char* text;
    };
    // Ticks are units of 100 ns counted from the start of year 1. For 1970 that is 719162 days *
    // 86400 s * 10000000 = 621355968000000000. The year 2000 row covers a leap day in a century
    // year, which exists because 2000 is divisible by 400.
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0, "01/01/0001 00:00:00"},
        {1970, 1, 1, 0, 0, 0, 621355968000000000LL, "01/01/1970 00:00:00"},
        {2000, 2, 29, 13, 5, 9, 630874263090000000LL, "02/29/2000 13:05:09"},
        {9999, 12, 31, 23, 59, 59, 3155378975990000000LL, "12/31/9999 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DateTime t = DateTime::FromDate(c.y, c.m, c.d, c.hh, c.mm, c.ss);
        EXPECT_EQ(t.Ticks, c.ticks);
        EXPECT_EQ(t.ToString(), c.text);
    }
    EXPECT_EQ(DateTime(DateTime::MaxTicks).ToString(), "12/31/9999 23:59:59");
    // MaxTicks itself is accepted, as the line above shows; one tick more is out of range.
    EXPECT_THROW(DateTime(DateTime::MaxTicks + 1), std::out_of_range);
}

// ---- Across processes ------------------------------------------------------------------------

// Runs only as a child: writes a value of every kind and ends without any orderly shutdown.
TEST(PlayerStatsChild, WriteEveryKind) {
    // The parent passes the folder in this variable. In an ordinary run of the whole binary it is
    // unset and the test skips itself.
    std::string dir = TestSupport::EnvOr("TW_STATS_CHILD_DIR");
    if (dir.empty()) GTEST_SKIP() << "child of ReopenedByANewProcessReadsEveryKindBack";
    Engine::Log::SetConsoleEnabled(false);
    // The child has no fixture and never calls SetStore, so its stats go through the main store,
    // opened here on the parent's folder.
    ASSERT_TRUE(Engine::PreferencesStore::Main().Open(dir));
    // PlayerStats keeps working on this dictionary after Initialize, so it must not end with a
    // scope.
    static StatDictionary stats = AllKinds();
    PlayerStats::Initialize(stats);
    SetEveryKind();
    PlayerStats::SaveDirtyStats();
    // Leaves without destructors, exit handlers or the test framework's own ending. What the
    // parent finds must therefore have been written by SaveDirtyStats. A failed assertion above
    // returns early instead and never reaches this success code.
    std::_Exit(0);
}

TEST_F(PlayerStatsTest, ReopenedByANewProcessReadsEveryKindBack) {
    TestSupport::ChildProcess child("PlayerStatsChild.WriteEveryKind", {{"TW_STATS_CHILD_DIR", _dir.Path().string()}});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.Succeeded());
    // The fixture opened this store before the child wrote anything; opening it again brings in
    // the child's values.
    ASSERT_TRUE(_store.Open(_dir.Path().string()));
    StatDictionary stats = AllKinds();
    PlayerStats::Initialize(stats);
    EXPECT_EQ(PlayerStats::Get<std::int32_t>("Int"), -42);
    // Compared exactly on purpose: the stored form must give back the same float, not a close one.
    EXPECT_EQ(PlayerStats::Get<float>("Float"), 0.3f);
    EXPECT_EQ(PlayerStats::Get<std::int64_t>("Long"), kLongMax);
    EXPECT_EQ(PlayerStats::Get<std::int64_t>("LongLow"), kLongMin);
    EXPECT_EQ(PlayerStats::Get<DateTime>("Date"), kSomeDate);
    EXPECT_EQ(PlayerStats::Get<DateTime>("LastDate").Ticks, DateTime::MaxTicks);
    EXPECT_TRUE(PlayerStats::Get<bool>("Bool"));
    EXPECT_EQ(PlayerStats::Get<std::string>("String"), kText);
}

namespace {

// The registry of the kill test: the game's stats plus wider kinds, all derived from a round.
StatDictionary BurstStats() {
    StatDictionary d;
    // Added first so that it is saved first. The parent uses it as the reference that the keys
    // saved later may lag behind, so moving it would break the order checks there.
    d.Emplace<IntStat>("Round", 0, std::numeric_limits<std::int32_t>::max(), 0);
    for (const auto& [name, stat] : AllKinds()) d.Add(name, stat);
    PlayerData game;
    // The local player data ends with this function; its stats live on through the shared pointers
    // added here.
    for (const auto& [name, stat] : game.Stats) d.Add(name, stat);
    return d;
}
// Can be turned back into its round by subtracting 1 and dividing: round 2 gives 2000000015, and
// (2000000015 - 1) / 1000000007 is 2 again. From round 3 on the value no longer fits in 32 bits.
std::int64_t LongOf(std::int64_t r) { return r * 1000000007LL + 1; }
// The tail makes the length vary from round to round, so a mix of an old and a new text would not
// match. Round 52 gives "round-52##".
std::string TextOf(std::int64_t r) { return "round-" + std::to_string(r) + std::string(static_cast<std::size_t>(r % 50), '#'); }
DateTime DateOf(std::int64_t r) { return DateTime(kSomeDate.Ticks + r * DateTime::TicksPerSecond); }

}  // namespace

// Runs only as a child: saves rounds of changes until it is killed.
TEST(PlayerStatsChild, SaveBurstsUntilKilled) {
    std::string dir = TestSupport::EnvOr("TW_STATS_KILL_DIR");
    if (dir.empty()) GTEST_SKIP() << "child of KilledInTheMiddleOfSavesLeavesOldOrNewValues";
    Engine::Log::SetConsoleEnabled(false);
    ASSERT_TRUE(Engine::PreferencesStore::Main().Open(dir));
    static StatDictionary stats = BurstStats();
    PlayerStats::Initialize(stats);
    // Continues after the round found in the store, so a child started after a kill carries on
    // from its predecessor. The loop has no end of its own.
    for (std::int32_t r = PlayerStats::Get<std::int32_t>("Round") + 1;; ++r) {
        PlayerStats::Set<std::int32_t>("Round", r);
        // The remainder stays within the stat's limits of -100 and 100; a plain round number would
        // soon be clamped.
        PlayerStats::Set<std::int32_t>("Int", r % 100);
        PlayerStats::Set<std::int64_t>("Long", LongOf(r));
        PlayerStats::Set<std::int64_t>("LongLow", -LongOf(r));
        PlayerStats::Set<DateTime>("Date", DateOf(r));
        PlayerStats::Set<std::string>("String", TextOf(r));
        PlayerStats::Set<std::int32_t>(StatKeys::CurrencyAmount, r * 3);
        PlayerStats::Set<std::int32_t>(StatKeys::LeaderboardPosition, r + 1);
        // One save writes several keys one after another, and the kill may fall between two of
        // them. That is the state the parent examines.
        PlayerStats::SaveDirtyStats();
        // Written after the save, so once the marker exists at least one whole round has been
        // saved by this child.
        if (r % 5 == 0) std::ofstream(dir + "/progress") << r;
    }
}

TEST_F(PlayerStatsTest, KilledInTheMiddleOfSavesLeavesOldOrNewValues) {
    namespace fs = std::filesystem;
    // Gives up the parent's hold on the files before a child opens the same folder.
    _store.Close();
    const std::string marker = (_dir.Path() / "progress").string();
    std::int32_t lastRound = 0;
    for (int kill = 0; kill < 3; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        // A marker left by the previous child would end the wait below before the new one had
        // saved anything.
        fs::remove(marker);
        {
            TestSupport::ChildProcess child("PlayerStatsChild.SaveBurstsUntilKilled",
                                            {{"TW_STATS_KILL_DIR", _dir.Path().string()}});
            ASSERT_TRUE(child.Started());
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_TRUE(fs::exists(marker)) << "the child never got going";
            // Waits 7, 18 and 29 ms in the three passes, so that the kills fall at different
            // points of the save loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(7 + 11 * kill));
            child.Kill();
            int status = child.Wait();
            // Makes sure the child died from the kill; one that had crashed or ended by itself
            // would prove nothing about interrupted saves.
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        // A new store object in each pass reads from disk, and it is gone before the next child
        // starts.
        Engine::PreferencesStore store;
        ASSERT_TRUE(store.Open(_dir.Path().string()));
        EXPECT_TRUE(store.LastBrokenFile().empty()) << "the store must open as it is";
        // Keys are saved in registry order (Round first). Each holds the value of one round: the
        // round being written or the one before, never newer than a key saved before it.
        std::int32_t round = store.GetInt("Round");
        // Undoes LongOf. LongLow holds the negated value, so its sign is turned round first.
        auto roundOfLong = [&](const char* key, std::int64_t sign) {
            std::int64_t v = std::stoll(store.GetString(key)) * sign;
            return (v - 1) / 1000000007LL;
        };
        std::string text = store.GetString("String");
        // Tests for the prefix at position 0. It is fatal because the next line cuts off those six
        // characters and parses the rest as a number, stopping at the first '#'.
        ASSERT_EQ(text.rfind("round-", 0), 0u) << text;
        std::int64_t textRound = std::stoll(text.substr(6));
        EXPECT_EQ(text, TextOf(textRound));
        std::int64_t dateTicks = std::stoll(store.GetString("Date"));
        // Listed in the order the keys are saved, which the comparison of neighbours below depends
        // on. Apart from the Int entry, each value is turned back into the round it was made from.
        std::vector<std::int64_t> rounds = {
            round,
            store.GetInt("Int"),  // r % 100, checked below
            roundOfLong("Long", 1),
            roundOfLong("LongLow", -1),
            (dateTicks - kSomeDate.Ticks) / DateTime::TicksPerSecond,
            textRound,
            store.GetInt(StatKeys::CurrencyAmount) / 3,
            store.GetInt(StatKeys::LeaderboardPosition) - 1,
        };
        // The divisions above drop remainders and would hide a damaged value, so each value is
        // computed again from its round and compared in full.
        EXPECT_EQ(std::stoll(store.GetString("Long")), LongOf(rounds[2]));
        EXPECT_EQ(std::stoll(store.GetString("LongLow")), -LongOf(rounds[3]));
        EXPECT_EQ(dateTicks, DateOf(rounds[4]).Ticks);
        EXPECT_EQ(store.GetInt(StatKeys::CurrencyAmount), rounds[6] * 3);
        EXPECT_GE(round, lastRound + 5) << "the saved rounds were lost";
        // Starts at 2 because entry 0 is the reference and entry 1 holds a remainder, not a round.
        for (std::size_t i = 2; i < rounds.size(); ++i) {
            SCOPED_TRACE("key " + std::to_string(i));
            EXPECT_TRUE(rounds[i] == round || rounds[i] == round - 1) << rounds[i] << " vs round " << round;
            // Compares with the key saved just before, except that entry 2 skips the Int remainder
            // and looks at entry 0. A kill right after Long was saved in round 40 gives 40 for
            // Round and Long and 39 from LongLow on, which passes; a 40 after a 39 would not.
            EXPECT_LE(rounds[i], rounds[i - 1 == 1 ? 0 : i - 1]) << "keys are saved in order";
        }
        EXPECT_TRUE(rounds[1] == round % 100 || rounds[1] == (round - 1) % 100);
        lastRound = round;
    }
}

namespace {

struct Profile final : IObservableModel {
    std::string name = "nobody";
    int wins = 0;
    void Rename(std::string n) {
        name = std::move(n);
        // The model has to announce its own changes; this is how the stat holding it learns that
        // it must be saved. Assigning a field directly announces nothing.
        Changed.Raise();
    }
    nlohmann::json ToJson() const override { return {{"name", name}, {"wins", wins}}; }
    // Both reads throw on a missing key or a wrong type. For {"name": 5} the conversion throws
    // before the assignment, so the name keeps its old value, which the test of unreadable text
    // relies on.
    void FromJson(const nlohmann::json& j) override {
        name = j.at("name").get<std::string>();
        wins = j.at("wins").get<int>();
    }
};

StatDictionary StructuredKinds() {
    StatDictionary d;
    d.Emplace<ListStat<int>>("List");
    d.Emplace<DictStat<std::string, double>>("Dict");
    d.Emplace<ObjectStat<Profile>>("Profile");
    return d;
}

}  // namespace

TEST_F(PlayerStatsTest, StructuredStatsSaveTheirTextAndRebuildFromIt) {
    {
        StatDictionary stats = StructuredKinds();
        PlayerStats::Initialize(stats);
        EXPECT_EQ(_store.GetString("List"), "[]") << "the default is written as text";
        auto& list = dynamic_cast<ListStat<int>&>(stats.At("List"));
        // The list is edited directly, without PlayerStats::Set, and the stat must still notice
        // and become dirty.
        list.List().Add(3);
        list.List().Add(-1);
        EXPECT_TRUE(list.IsDirty());
        EXPECT_EQ(PlayerStats::Get<std::string>("List"), "[3,-1]");
        dynamic_cast<DictStat<std::string, double>&>(stats.At("Dict")).Dict().Set("pi", 3.5);
        dynamic_cast<ObjectStat<Profile>&>(stats.At("Profile")).Model().Rename("Ada");
        PlayerStats::SaveDirtyStats();
        // Drops the save task that Initialize started while the dictionary it was started for
        // still exists; the dictionary ends with this block.
        Engine::World::Reset();
    }
    StatDictionary again = StructuredKinds();
    // Kept for comparing identity: plain stats are replaced when loaded, whereas this object must
    // still be the registered one afterwards.
    std::shared_ptr<BaseStat> registered = again.StatAt("List");
    PlayerStats::Initialize(again);
    EXPECT_EQ(again.StatAt("List"), registered) << "structured stats are rebuilt in place";
    auto& list = dynamic_cast<ListStat<int>&>(again.At("List"));
    EXPECT_EQ(list.List().Items(), (std::vector<int>{3, -1}));
    // Filling the list from the store must not count as a change, or every start would write it
    // back.
    EXPECT_FALSE(list.IsDirty());
    auto& dict = dynamic_cast<DictStat<std::string, double>&>(again.At("Dict"));
    EXPECT_EQ(dict.Dict().At("pi"), 3.5);
    EXPECT_EQ(dynamic_cast<ObjectStat<Profile>&>(again.At("Profile")).Model().name, "Ada");
}

TEST_F(PlayerStatsTest, UnreadableStructuredTextKeepsTheDefault) {
    // Valid JSON whose first element is a good int. The list must still end up empty, not holding
    // the 1 that was readable.
    _store.SetString("List", "[1, \"two\"]");
    _store.SetString("Profile", "{\"name\": 5}");
    StatDictionary stats = StructuredKinds();
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture log;
    PlayerStats::Initialize(stats);
    ZorbetLog::ZorLog::IsDebugModeOn = false;
    EXPECT_TRUE(dynamic_cast<ListStat<int>&>(stats.At("List")).List().Items().empty());
    EXPECT_EQ(PlayerStats::Get<std::string>("List"), "[]");
    EXPECT_EQ(dynamic_cast<ObjectStat<Profile>&>(stats.At("Profile")).Model().name, "nobody");
    // One warning for each unreadable stat. Dict has no stored text at all, which is an ordinary
    // first start and not worth a warning.
    EXPECT_EQ(log.Count(Engine::LogChannel::Warning), 2u);
    EXPECT_EQ(_store.GetString("List"), "[1, \"two\"]") << "what is stored stays until the next save";
}
