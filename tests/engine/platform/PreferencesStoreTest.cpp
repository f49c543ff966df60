#include "engine/platform/PreferencesStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/platform/Log.h"
#include "tests/engine/platform/ChildProcess.h"
#include "tests/support/TempDir.h"

using Engine::PreferencesStore;
namespace fs = std::filesystem;

namespace {

class PreferencesStoreTest : public ::testing::Test {
protected:
    void SetUp() override { Engine::Log::SetConsoleEnabled(false); }
    std::string DbFile() const { return (_dir.Path() / PreferencesStore::kFileName).string(); }
    TestSupport::TempDir _dir;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST_F(PreferencesStoreTest, ValuesOfEveryKindRoundTripAndSurviveReopening) {
    const std::string tricky = "it's \"quoted\"; DROP TABLE prefs; -- \xC3\xA9\xE2\x82\xAC";
    // Keys and values are byte strings: a zero byte is part of them, not their end.
    const std::string zeroKey("key\0tail", 8), zeroValue("value\0tail", 10);
    {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(_dir.Path().string()));
        EXPECT_EQ(store.Path(), DbFile());
        store.SetInt("i", -2147483647 - 1);
        store.SetInt("i2", 2147483647);
        store.SetFloat("f", 0.1f);
        store.SetFloat("tiny", 1.17549435e-38f);
        store.SetString("s", tricky);
        store.SetString("empty", "");
        store.SetString("a'); DELETE FROM prefs; --", "key with SQL");
        store.SetString(zeroKey, zeroValue);
        store.SetInt("gone", 5);
        store.Delete("gone");
        EXPECT_FALSE(store.Has("gone"));
        EXPECT_EQ(store.GetInt("i"), -2147483647 - 1);
        EXPECT_EQ(store.GetString("s"), tricky);
    }
    PreferencesStore store;
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    EXPECT_EQ(store.GetInt("i"), -2147483647 - 1);
    EXPECT_EQ(store.GetInt("i2"), 2147483647);
    EXPECT_EQ(store.GetFloat("f"), 0.1f);
    EXPECT_EQ(store.GetFloat("tiny"), 1.17549435e-38f);
    EXPECT_EQ(store.GetString("s"), tricky);
    EXPECT_TRUE(store.Has("empty"));
    EXPECT_EQ(store.GetString("empty", "default"), "");
    EXPECT_EQ(store.GetString("a'); DELETE FROM prefs; --"), "key with SQL");
    EXPECT_EQ(store.GetString(zeroKey), zeroValue);
    EXPECT_FALSE(store.Has("key"));
    EXPECT_FALSE(store.Has("gone"));
    EXPECT_EQ(store.GetInt("gone", 7), 7);
}

TEST_F(PreferencesStoreTest, MissingKeysAndOtherKindsReadAsTheDefault) {
    PreferencesStore store;
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    store.SetInt("n", 3);
    store.SetString("t", "3");
    EXPECT_EQ(store.GetInt("missing", 42), 42);
    EXPECT_EQ(store.GetFloat("n", -1.0f), -1.0f);
    EXPECT_EQ(store.GetString("n", "d"), "d");
    EXPECT_EQ(store.GetInt("t", 9), 9);
    // A key rewritten with another kind takes the new kind.
    store.SetFloat("n", 2.5f);
    EXPECT_EQ(store.GetInt("n", 0), 0);
    EXPECT_EQ(store.GetFloat("n"), 2.5f);
}

TEST_F(PreferencesStoreTest, DeleteAllEmptiesTheStoreOnDisk) {
    {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(_dir.Path().string()));
        store.SetInt("a", 1);
        store.SetString("b", "x");
        store.DeleteAll();
        EXPECT_FALSE(store.Has("a"));
        store.SetInt("c", 3);
    }
    PreferencesStore store;
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    EXPECT_FALSE(store.Has("a"));
    EXPECT_FALSE(store.Has("b"));
    EXPECT_EQ(store.GetInt("c"), 3);
}

TEST_F(PreferencesStoreTest, EveryWriteIsCountedOnce) {
    PreferencesStore store;
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    store.SetInt("a", 1);
    store.SetInt("a", 1);
    store.Delete("a");
    EXPECT_EQ(store.WriteCount(), 3u);
}

// Broken databases of two sorts: a file that is no database at all, and a database whose pages
// were damaged.
TEST_F(PreferencesStoreTest, BrokenDatabaseIsMovedAsideReportedAndReplaced) {
    struct Case {
        const char* name;
        bool damagedPages;
    };
    for (const Case& c : {Case{"not a database", false}, Case{"damaged pages", true}}) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        std::string file = (dir.Path() / PreferencesStore::kFileName).string();
        if (c.damagedPages) {
            {
                PreferencesStore store;
                ASSERT_TRUE(store.Open(dir.Path().string()));
                for (int i = 0; i < 400; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
            }
            // Fold the log into the main file, then scribble over the middle of it.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(4096 * 3);
            std::string junk(4096 * 4, '\x5a');
            f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
        } else {
            std::ofstream(file, std::ios::binary) << "these are not the bytes of a database, but they are precious";
        }
        const std::string before = ReadAll(file);

        Engine::LogCapture log;
        PreferencesStore store;
        EXPECT_TRUE(store.Open(dir.Path().string()));
        const std::string aside = store.LastBrokenFile();
        ASSERT_FALSE(aside.empty());
        EXPECT_NE(aside, file);
        EXPECT_TRUE(ReadAll(aside) == before) << "the broken file must be kept as it was";
        EXPECT_EQ(log.Count(Engine::LogChannel::Error), 1u);
        EXPECT_TRUE(log.Contains(Engine::LogChannel::Error, aside));
        // The fresh store is empty and works.
        EXPECT_FALSE(store.Has("key1"));
        store.SetInt("after", 1);
        store.Close();
        PreferencesStore again;
        EXPECT_TRUE(again.Open(dir.Path().string()));
        EXPECT_TRUE(again.LastBrokenFile().empty());
        EXPECT_EQ(again.GetInt("after"), 1);
    }
}

TEST_F(PreferencesStoreTest, UnusableFolderFallsBackToMemoryWithAnError) {
    // A regular file stands where the folder should be.
    std::string blocker = (_dir.Path() / "blocker").string();
    std::ofstream(blocker) << "x";
    Engine::LogCapture log;
    PreferencesStore store;
    EXPECT_FALSE(store.Open(blocker + "/sub"));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_GE(log.Count(Engine::LogChannel::Error), 1u);
    store.SetInt("k", 4);
    EXPECT_EQ(store.GetInt("k"), 4);
    EXPECT_EQ(ReadAll(blocker), "x");
}

TEST_F(PreferencesStoreTest, DefaultFolderFollowsXdgDataHome) {
    std::string old = TestSupport::EnvOr("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", "/some/where", 1);
    EXPECT_EQ(PreferencesStore::DefaultDirectory(), "/some/where/tumblewick/");
    unsetenv("XDG_DATA_HOME");
    std::string home = TestSupport::EnvOr("HOME");
    if (!home.empty()) {
        EXPECT_EQ(PreferencesStore::DefaultDirectory(), home + "/.local/share/tumblewick/");
    }
    if (!old.empty()) setenv("XDG_DATA_HOME", old.c_str(), 1);
}

// Runs only as the child of the next test.
TEST(PreferencesStoreChild, WriteValues) {
    std::string dir = TestSupport::EnvOr("TW_PREFS_CHILD_DIR");
    if (dir.empty()) GTEST_SKIP() << "child of ReopenedByANewProcessReadsBack";
    Engine::Log::SetConsoleEnabled(false);
    PreferencesStore& store = PreferencesStore::Main();
    ASSERT_TRUE(store.Open(dir));
    store.SetInt("int", 123456);
    store.SetFloat("float", 3.25f);
    store.SetString("string", "from the child");
    std::_Exit(0);  // no orderly close: what is committed must be enough
}

TEST_F(PreferencesStoreTest, ReopenedByANewProcessReadsBack) {
    TestSupport::ChildProcess child("PreferencesStoreChild.WriteValues", {{"TW_PREFS_CHILD_DIR", _dir.Path().string()}});
    ASSERT_TRUE(child.Started());
    ASSERT_TRUE(child.Succeeded());
    PreferencesStore store;
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    EXPECT_EQ(store.GetInt("int"), 123456);
    EXPECT_EQ(store.GetFloat("float"), 3.25f);
    EXPECT_EQ(store.GetString("string"), "from the child");
}

TEST_F(PreferencesStoreTest, ClosedStoreKeepsValuesInMemoryUntilOpenedAgain) {
    std::string old = TestSupport::EnvOr("XDG_DATA_HOME");
    // Were the closed store to open its default folder, it would be this one.
    setenv("XDG_DATA_HOME", (_dir.Path() / "default").string().c_str(), 1);
    PreferencesStore store;
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    store.SetInt("kept", 1);
    store.Close();
    EXPECT_FALSE(store.Has("kept"));
    store.SetInt("memory", 2);
    EXPECT_EQ(store.GetInt("memory"), 2);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(_dir.Path() / "default"));
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    EXPECT_EQ(store.GetInt("kept"), 1);
    EXPECT_FALSE(store.Has("memory"));
    if (old.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", old.c_str(), 1);
}

TEST_F(PreferencesStoreTest, UnopenedStoreOpensTheDefaultFolderOnFirstUse) {
    std::string old = TestSupport::EnvOr("XDG_DATA_HOME");
    setenv("XDG_DATA_HOME", _dir.Path().string().c_str(), 1);
    {
        PreferencesStore store;
        store.SetString("first", "use");
        EXPECT_EQ(store.Path(), (_dir.Path() / "tumblewick" / PreferencesStore::kFileName).string());
    }
    PreferencesStore again;
    EXPECT_EQ(again.GetString("first"), "use");
    if (old.empty())
        unsetenv("XDG_DATA_HOME");
    else
        setenv("XDG_DATA_HOME", old.c_str(), 1);
}
