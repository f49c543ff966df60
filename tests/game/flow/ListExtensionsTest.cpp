/*
 * Checks the random and list helpers, which keep their generators in static state shared by the
 * whole process. Tests therefore set a seed or begin a level before drawing, so what they see does
 * not depend on which test ran earlier. The level generator is restarted by BeginLevel from the
 * game seed and the level's name, while the list helpers are seeded separately. A last test pins
 * the fixed build strings.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game/flow/BuildJobBuffer.h"
#include "game/ragdolls/LevelRandom.h"
#include "game/flow/ListExtensions.h"
#include "game/flow/ProjectSettingsBuffer.h"

using Game::Scripts::Helpers::LevelRandom;
using Game::Scripts::Helpers::ListExtensions;

namespace {

// Restarts the level's sequence before drawing, so two calls with the same level and game seed
// give equal lists, and a shorter one is the start of a longer one.
std::vector<int> LevelDraws(const std::string& level, int n = 24) {
    LevelRandom::BeginLevel(level);
    std::vector<int> draws;
    for (int i = 0; i < n; ++i) draws.push_back(LevelRandom::Range(0, 1000));
    return draws;
}

TEST(LevelRandomTest, ALevelDrawsTheSameNumbersWhateverWasDrawnBeforeAndTheSeedChangesThem) {
    LevelRandom::SetGameSeed(1);
    const std::vector<int> level3 = LevelDraws("Levels/Level_3");
    // Stops after five draws, leaving the generator partway through a sequence that the next
    // BeginLevel must discard.
    const std::vector<int> level7 = LevelDraws("Levels/Level_7", 5);  // played in between, partly
    EXPECT_EQ(LevelDraws("Levels/Level_3"), level3);
    EXPECT_NE(LevelDraws("Levels/Level_7"), LevelDraws("Levels/Level_3"));
    EXPECT_GT(std::set<int>(level3.begin(), level3.end()).size(), 12u) << "draws vary within a level";
    LevelRandom::SetGameSeed(2);
    EXPECT_EQ(LevelRandom::GameSeed(), 2u);
    EXPECT_NE(LevelDraws("Levels/Level_3"), level3);
    LevelRandom::SetGameSeed(1);
    EXPECT_EQ(LevelDraws("Levels/Level_3"), level3);
    // Only the first five draws are compared, because vectors of different lengths are unequal
    // whatever they hold.
    EXPECT_NE(level7, std::vector<int>(level3.begin(), level3.begin() + 5));
}

TEST(LevelRandomTest, RangeStaysInsideItsBoundsAndAnEmptyRangeGivesItsStart) {
    LevelRandom::BeginLevel("Levels/Level_1");
    std::set<int> seen;
    // The upper bound is left out: 5 must not appear, and 300 draws over three values make a
    // missing one practically impossible.
    for (int i = 0; i < 300; ++i) seen.insert(LevelRandom::Range(2, 5));
    EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(LevelRandom::Range(4, 4), 4);
    // An end below the start counts as empty too and gives the start.
    EXPECT_EQ(LevelRandom::Range(4, 1), 4);
}

TEST(ListExtensionsTest, ARandomElementPassesThePredicateWhenOneCanBeFound) {
    ListExtensions::Seed(7);
    std::vector<int> list{1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 50; ++i) {
        // Half the elements pass, so missing in all 100 tries is practically impossible. The
        // result is a reference into the list, not a copy.
        int& v = ListExtensions::GetRandomElement<int>(list, [](const int& x) { return x % 2 == 0; });
        EXPECT_EQ(v % 2, 0);
    }
    // A predicate nothing passes: after 100 draws, some element anyway.
    int& any = ListExtensions::GetRandomElement<int>(list, [](const int&) { return false; });
    EXPECT_NE(std::find(list.begin(), list.end(), any), list.end());
}

TEST(ListExtensionsTest, TheRangedVariantDrawsOnlyInsideItsRange) {
    ListExtensions::Seed(3);
    std::vector<std::string> list{"a", "b", "c", "d", "e"};
    std::set<std::string> seen;
    // The range takes its start and leaves out its end: 1 to 3 means indices 1 and 2, "b" and "c".
    for (int i = 0; i < 200; ++i) seen.insert(ListExtensions::GetRandomElement(list, 1, 3));
    EXPECT_EQ(seen, (std::set<std::string>{"b", "c"}));
}

TEST(ListExtensionsTest, ShuffleKeepsTheElementsAndMovesThem) {
    ListExtensions::Seed(11);
    std::vector<int> list(20);
    for (int i = 0; i < 20; ++i) list[static_cast<std::size_t>(i)] = i;
    auto original = list;
    // The fixed seed makes the order repeatable, so the check that it changed cannot fail by
    // chance from run to run.
    ListExtensions::Shuffle(list);
    EXPECT_NE(list, original);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, original);
    std::vector<int> one{42};
    // A single element has nowhere to go and must come back unchanged.
    ListExtensions::Shuffle(one);
    EXPECT_EQ(one, std::vector<int>{42});
}

TEST(ListExtensionsTest, IndexOfComparesIdentityNotEquality) {
    std::string a = "same", b = "same", c = "other";
    std::vector<std::string*> list{&a, &b, &c};
    EXPECT_EQ(ListExtensions::IndexOf(list, &b), 1);
    std::string d = "same";
    EXPECT_EQ(ListExtensions::IndexOf(list, &d), -1);
    std::vector<std::string> values{"x", "x"};
    // Both elements read "x", so comparing text would give 0; the address of the argument picks
    // out index 1. A separate string with the same text is not found at all.
    EXPECT_EQ(ListExtensions::IndexOf(values, values[1]), 1);
    std::string x = "x";
    EXPECT_EQ(ListExtensions::IndexOf(values, x), -1);
}

TEST(BuildInformationTest, RecordsHoldTheBuildsFixedValues) {
    // STREQ compares the characters; a plain EXPECT_EQ on C strings would compare pointers.
    EXPECT_STREQ(Game::Scripts::Models::BuildJobBuffer::ItemName, "TumblewickAndroid");
    EXPECT_STREQ(Game::Scripts::Models::BuildJobBuffer::BuildNumber, "69");
    EXPECT_STREQ(Game::Scripts::Models::ProjectSettingsBuffer::BundleVersionCode, "2");
}

}  // namespace
