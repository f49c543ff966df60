// The game program itself, headless: a screenshot run from an empty data folder, and the
// development start level.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "tests/support/HeadlessScreen.h"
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

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Headless screenshots of a level are the same picture every run, whenever the offline GM
// client's failed initialization comes back from the network thread: runs side by side (which
// spreads how long that takes) give byte-identical files, rings' pulses included.
TEST(GameShellTest, HeadlessScreenshotsOfALevelAreIdenticalRunToRun) {
    constexpr int kRuns = 4;
    std::vector<std::unique_ptr<TestSupport::TempDir>> dirs;
    std::vector<GameRun> runs(kRuns);
    std::vector<std::thread> threads;
    for (int i = 0; i < kRuns; ++i) dirs.push_back(std::make_unique<TestSupport::TempDir>());
    for (int i = 0; i < kRuns; ++i)
        threads.emplace_back([&, i] {
            const TestSupport::TempDir& dir = *dirs[static_cast<std::size_t>(i)];
            runs[static_cast<std::size_t>(i)] = RunGame("--headless --level 5 --frames 200 --data-dir '" + dir.File("data") +
                                                            "' --screenshot '" + dir.File("shot.png") + "'",
                                                        dir);
        });
    for (std::thread& t : threads) t.join();
    const std::string first = ReadBytes(dirs[0]->File("shot.png"));
    ASSERT_GT(first.size(), 1000u) << runs[0].output;
    for (int i = 0; i < kRuns; ++i) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        EXPECT_EQ(runs[static_cast<std::size_t>(i)].exitCode, 0) << runs[static_cast<std::size_t>(i)].output;
        EXPECT_TRUE(ReadBytes(dirs[static_cast<std::size_t>(i)]->File("shot.png")) == first) << "differs from run 1";
    }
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

// A copy of the shipped assets, to be damaged.
std::string CopyOfTheAssets(const TestSupport::TempDir& dir) {
    const std::string copy = dir.File("assets");
    fs::copy(TW_ASSETS_DIR, copy, fs::copy_options::recursive);
    return copy;
}

void Replace(const std::string& file, const std::string& from, const std::string& to) {
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    in.close();
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << file;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::trunc) << text;
}

TEST(GameShellTest, WithoutItsMainSceneOrWhatItNamesTheGameStopsWithAClearError) {
    struct Case {
        const char* removed;  // under assets/
        const char* named;    // the file the message must name
    };
    for (const Case& c : {Case{"Scenes/Main.json", "Scenes/Main.json"}, Case{"UI", "UI/"}, Case{"Data", "Data/"}}) {
        SCOPED_TRACE(c.removed);
        TestSupport::TempDir dir;
        const std::string assets = CopyOfTheAssets(dir);
        fs::remove_all(assets + "/" + c.removed);
        GameRun r = RunGame("--headless --frames 5 --assets-dir '" + assets + "' --data-dir '" + dir.File("data") + "'", dir);
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find("error: cannot open scene \"Scenes/Main\""), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.named), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("expected an existing, readable asset file"), std::string::npos) << r.output;
    }
}

TEST(GameShellTest, ALevelThatCannotBeLoadedOrBuiltGivesWayToTheNextOfTheList) {
    struct Case {
        const char* name;
        const char* from;
        const char* to;
        const char* said;  // what the error line must say
    };
    const Case cases[] = {
        // The level root has no Rigidbody: the file loads as JSON, but no figure could be built.
        {"reference to an object without the field's type", "\"ref\": \"p0o2:Rigidbody\"", "\"ref\": \"level\"",
         "field's type (object 'level' has none)"},
        {"number no double holds", "\"_maxVelocity\": 20.0", "\"_maxVelocity\": 1e400", "number overflow"},
        {"number no float holds", "\"_maxVelocity\": 20.0", "\"_maxVelocity\": 1e39", "float range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        const std::string assets = CopyOfTheAssets(dir);
        Replace(assets + "/Levels/Level_2.json", c.from, c.to);
        GameRun r = RunGame("--headless --frames 60 --level 2 --assets-dir '" + assets + "' --data-dir '" +
                                dir.File("data") + "'",
                            dir);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("level \"Levels/Level_2\" cannot be loaded"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("Level_2.json: field objects[0]"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << r.output;
        EXPECT_NE(r.output.find("\"Levels/Level_3\" is played instead of \"Levels/Level_2\""), std::string::npos)
            << r.output;
    }
    // When the next one is broken too, the one after it is played; the last wraps to the first.
    TestSupport::TempDir dir;
    const std::string assets = CopyOfTheAssets(dir);
    std::ofstream(assets + "/Levels/Level_30.json", std::ios::trunc) << "{ not json";
    fs::remove(assets + "/Levels/Level_1.json");
    GameRun r = RunGame("--headless --frames 60 --level 30 --assets-dir '" + assets + "' --data-dir '" + dir.File("data") + "'",
                        dir);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("level \"Levels/Level_1\" cannot be loaded"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"Levels/Level_2\" is played instead of \"Levels/Level_30\""), std::string::npos) << r.output;
}

}  // namespace

namespace {

// The debug console opened at start over the test level: its dark panel and its text sit over
// the top of the game, and the rest of the picture is the game as it is without the console.
TEST(GameShellTest, TheDebugConsoleIsDrawnOverALevel) {
    TestSupport::TempDir dir;
    const std::string shots = TestSupport::ShotFolder("console").string();
    const std::string base = "--headless --frames 90 --level Test --data-dir '" + dir.File("data") + "'";
    GameRun plain = RunGame(base + " --screenshot '" + shots + "/level.png'", dir);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    GameRun open = RunGame(base + " --console --screenshot '" + shots + "/level-console.png'", dir);
    ASSERT_EQ(open.exitCode, 0) << open.output;
    TestSupport::Png without(shots + "/level.png"), with(shots + "/level-console.png");
    ASSERT_TRUE(without.Ok()) << without.Error();
    ASSERT_TRUE(with.Ok()) << with.Error();
    ASSERT_EQ(with.W(), without.W());
    int dark = 0, light = 0, changedBelow = 0;
    const int panelBottom = with.H() * 55 / 100, gameTop = with.H() * 70 / 100;
    for (int y = 0; y < with.H(); y += 2)
        for (int x = 0; x < with.W(); x += 2) {
            const auto c = with.At(x, y);
            if (y < panelBottom) {
                dark += c.r + c.g + c.b < 150;
                light += c.r > 170 && c.g > 170 && c.b > 170;
            } else if (y >= gameTop) {
                changedBelow += !TestSupport::Near(c, without.At(x, y), 8);
            }
        }
    const int panelSamples = (with.W() / 2) * (panelBottom / 2);
    // The panel covers the sky...
    EXPECT_GT(dark, panelSamples / 2);
    // ...with text on it...
    EXPECT_GT(light, 200);
    // ...and the game below is the same picture.
    EXPECT_LT(changedBelow, 50);

    // A scene without the game (no stat store, no GM client) shows the page as well.
    GameRun showcase = RunGame("--headless --frames 3 --scene Scenes/Showcase --console --data-dir '" +
                                   dir.File("data") + "' --screenshot '" + shots + "/showcase-console.png'",
                               dir);
    EXPECT_EQ(showcase.exitCode, 0) << showcase.output;
}

}  // namespace
