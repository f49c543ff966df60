// The autoplay bot on the real main scene, headless and offline from empty saved data: the
// tutorial and the first list levels are played with the solver's most robust plans through
// scripted input and won, the game-over panel is left by tapping its claim button, and a summary
// line ends the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/World.h"
#include "engine/time/FrameLoop.h"
#include "engine/tween/Tween.h"
#include "game/flow/InGameController.h"
#include "game/stats/PlayerData.h"
#include "tools/AutoPlayer.h"
#include "tools/LevelSolver.h"

namespace {

TEST(AutoPlayer, WinsTheTutorialAndTheFirstTenLevelsFromEmptyData) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    Tools::Play::BootGame("", 1);  // saved progress (empty): the tutorial first
    // The shipped play order (the main scene's list may still name development levels).
    auto* game = Game::Scripts::Controllers::InGameController::Instance();
    ASSERT_NE(game, nullptr);
    std::vector<std::string> list;
    for (int n = 1; n <= 30; ++n) list.push_back(std::to_string(n));
    game->SetLevels(list);
    Tools::AutoPlayer::Options options;
    options.levels = 10;  // after the tutorial
    options.solverPath = TW_SOLVER_PROGRAM;
    options.out = out;
    {
        Tools::AutoPlayer bot(options);
        bot.Start();
        for (int frame = 0; frame < 60000 && !Engine::FrameLoop::Main().QuitRequested(); ++frame) Tools::Play::Frame();
        EXPECT_TRUE(bot.Done());
        EXPECT_EQ(bot.Played(), 11);
        EXPECT_EQ(bot.Won(), 11);
        EXPECT_EQ(bot.ExitCode(), 0);
        // The last panel was left before quitting: ten list levels won after the tutorial.
        EXPECT_EQ(Game::Scripts::Models::PlayerData::Instance().PlayerLevel(), 11);
    }
    std::rewind(out);
    char line[256];
    std::vector<std::string> lines;
    while (std::fgets(line, sizeof line, out)) lines.push_back(line);
    std::fclose(out);
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0].rfind("Level_Tutorial won ropes=1 seconds=", 0), 0u) << lines[0];
    for (int n = 1; n <= 10; ++n)
        EXPECT_EQ(lines[n].rfind("Level_" + std::to_string(n) + " won ropes=", 0), 0u) << lines[n];
    // The one-line summary closes the run.
    EXPECT_EQ(lines[11].rfind("autoplay: 11 levels played, 11 won, 0 lost, ", 0), 0u) << lines[11];
    Engine::Tweens::Clear();
    Engine::World::Reset();
    Engine::FrameLoop::Main().Reset();
}

// The solver's answer for one level, as autoplay reads it (its first line of --json output).
nlohmann::json SolverAnswer(const std::string& extra, const std::string& level) {
    const std::string command = std::string(TW_SOLVER_PROGRAM) + " --no-robust --jobs 2 --json " + extra + " " + level;
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p) return {};
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
    ::pclose(p);
    return nlohmann::json::parse(text.substr(0, text.find('\n')), nullptr, false);
}

// Autoplay hands the solver the assets folder the game reads (--assets-dir), so the plan it plays
// was proven on the very level files being played, not on the ones the solver was built with.
TEST(AutoPlayer, TheSolverProvesTheLevelFilesOfTheGivenAssetsFolder) {
    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / ("tw-solver-assets-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    fs::copy(TW_ASSETS_DIR, scratch, fs::copy_options::recursive);
    // Level_1 of the scratch folder is the shipped Level_2.
    fs::copy_file(fs::path(TW_ASSETS_DIR) / "Levels" / "Level_2.json", scratch / "Levels" / "Level_1.json",
                  fs::copy_options::overwrite_existing);
    const nlohmann::json shippedOne = SolverAnswer("", "1"), shippedTwo = SolverAnswer("", "2");
    const nlohmann::json scratchOne = SolverAnswer("--assets-dir " + scratch.string(), "1");
    fs::remove_all(scratch);
    ASSERT_TRUE(shippedOne.is_object() && shippedTwo.is_object() && scratchOne.is_object());
    ASSERT_TRUE(scratchOne.value("loaded", false)) << scratchOne.dump();
    // The two shipped levels offer different numbers of plans, so the answer shows which file was solved.
    ASSERT_NE(shippedOne.at("plansTried"), shippedTwo.at("plansTried"));
    EXPECT_EQ(scratchOne.at("plansTried"), shippedTwo.at("plansTried"));
    EXPECT_EQ(scratchOne.at("plansWon"), shippedTwo.at("plansWon"));
    EXPECT_EQ(scratchOne.at("winning"), shippedTwo.at("winning"));
}

}  // namespace
