// The game program itself, headless: a screenshot run from an empty data folder, and the
// development start level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct GameRun {
    int exitCode = -1;
    std::string output;
};

// Runs the game with `args` (no shell is given outside input: every argument is ours).
GameRun RunGame(const std::string& args, const TestSupport::TempDir& dir) {
    const std::string log = dir.File("out.txt");
    const std::string cmd = std::string("'") + TW_GAME_BINARY + "' " + args + " > '" + log + "' 2>&1";
    int status = std::system(cmd.c_str());
    GameRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(log);
    r.output.assign(std::istreambuf_iterator<char>(in), {});
    return r;
}

TEST(GameShellTest, AHeadlessScreenshotRunFromAnEmptyDataFolderExitsCleanly) {
    TestSupport::TempDir dir;
    const std::string shot = dir.File("S.png");
    GameRun r = RunGame("--headless --frames 120 --data-dir '" + dir.File("data") + "' --screenshot '" + shot + "'", dir);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    ASSERT_TRUE(fs::exists(shot)) << r.output;
    std::ifstream png(shot, std::ios::binary);
    char magic[4] = {};
    png.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");
    // The player's data went to the folder asked for.
    EXPECT_TRUE(fs::exists(dir.File("data"))) << r.output;
}

TEST(GameShellTest, TheStartLevelMustExist) {
    TestSupport::TempDir dir;
    GameRun missing = RunGame("--headless --frames 2 --data-dir '" + dir.File("data") + "' --level NoSuchLevel", dir);
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.output.find("no level \"NoSuchLevel\""), std::string::npos) << missing.output;

    GameRun outside = RunGame("--headless --frames 2 --data-dir '" + dir.File("data") + "' --level ../../Scenes/Main", dir);
    EXPECT_EQ(outside.exitCode, 2) << outside.output;

    GameRun test = RunGame("--headless --frames 30 --data-dir '" + dir.File("data") + "' --level Test", dir);
    EXPECT_EQ(test.exitCode, 0) << test.output;
    EXPECT_EQ(test.output.find("cannot be loaded"), std::string::npos) << test.output;
}

}  // namespace
