/*
 * Tests a store of typed key-value preferences kept in an SQLite file, from ordinary round trips
 * to damaged, unreadable and read-only files. The persistence tests open a store on a temporary
 * folder, write, end or close it, then open it anew to see what reached the disk. Where another
 * process is needed, ChildProcess reruns the test program and Unprivileged forks and gives up
 * root, which ignores file permissions. Tests that change XDG_DATA_HOME put it back at the end,
 * since the environment belongs to the whole process.
 */
#include "engine/platform/PreferencesStore.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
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
    // Quotes, SQL and multi-byte UTF-8 must come back byte for byte, which a value pasted into the
    // statement text would not survive.
    const std::string tricky = "it's \"quoted\"; DROP TABLE prefs; -- \xC3\xA9\xE2\x82\xAC";
    // Keys and values are byte strings: a zero byte is part of them, not their end.
    const std::string zeroKey("key\0tail", 8), zeroValue("value\0tail", 10);
    {
        PreferencesStore store;
        ASSERT_TRUE(store.Open(_dir.Path().string()));
        EXPECT_EQ(store.Path(), DbFile());
        // Written as a subtraction because 2147483648 does not fit an int, so the lowest int has
        // no literal of its own.
        store.SetInt("i", -2147483647 - 1);
        store.SetInt("i2", 2147483647);
        store.SetFloat("f", 0.1f);
        store.SetFloat("tiny", 1.17549435e-38f);
        store.SetString("s", tricky);
        store.SetString("empty", "");
        store.SetString("a'); DELETE FROM prefs; --", "key with SQL");
        // The lengths 8 and 10 given above count the zero byte: 3 + 1 + 4 and 5 + 1 + 4.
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
    // The smallest normal float, compared exactly, so storage may not round it or flush it to
    // zero.
    EXPECT_EQ(store.GetFloat("tiny"), 1.17549435e-38f);
    EXPECT_EQ(store.GetString("s"), tricky);
    EXPECT_TRUE(store.Has("empty"));
    EXPECT_EQ(store.GetString("empty", "default"), "");
    EXPECT_EQ(store.GetString("a'); DELETE FROM prefs; --"), "key with SQL");
    EXPECT_EQ(store.GetString(zeroKey), zeroValue);
    // Would be true had the key been cut at its zero byte.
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
    // Reads do not convert: an int read as a float, or the text "3" read as an int, gives the
    // caller's default.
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
    // Two equal sets and one delete make 3: writing an unchanged value still counts.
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
                // 400 values of 200 bytes are 80,000 bytes, so the file reaches well past the
                // stretch overwritten below.
                for (int i = 0; i < 400; ++i) store.SetString("key" + std::to_string(i), std::string(200, 'v'));
            }
            // Fold the log into the main file, then scribble over the middle of it.
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
            // Leaving log mode matters too: good copies of the pages left in a log beside the file
            // could hide the damage.
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
            sqlite3_close(db);
            std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
            // Overwrites bytes 12288 to 28671. The start of the file, with SQLite's header, stays
            // intact, so it still looks like a database and only its contents are broken.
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
        // Reopening shows that the replacement is itself sound and is not moved aside in turn.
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
    // No folder can be made below a regular file, so Open fails, yet the store goes on working
    // from memory.
    EXPECT_FALSE(store.Open(blocker + "/sub"));
    EXPECT_FALSE(store.IsOpen());
    EXPECT_GE(log.Count(Engine::LogChannel::Error), 1u);
    store.SetInt("k", 4);
    EXPECT_EQ(store.GetInt("k"), 4);
    EXPECT_EQ(ReadAll(blocker), "x");
}

TEST_F(PreferencesStoreTest, DefaultFolderFollowsXdgDataHome) {
    // EnvOr gives an empty string for an unset variable, so an empty old value is restored by
    // leaving the variable unset.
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
    // A failed Open returns before the _Exit(0) below, so the run ends with gtest's failing code
    // and the parent's Succeeded() is false.
    ASSERT_TRUE(store.Open(dir));
    store.SetInt("int", 123456);
    store.SetFloat("float", 3.25f);
    store.SetString("string", "from the child");
    std::_Exit(0);  // no orderly close: what is committed must be enough
}

TEST_F(PreferencesStoreTest, ReopenedByANewProcessReadsBack) {
    // The filter must keep matching the name of the test above; matching nothing, the child would
    // write no values. Succeeded() waits for the child's end, so the store is opened only after
    // the writer is gone.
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
    // Once closed, the store no longer shows what it holds in the file.
    EXPECT_FALSE(store.Has("kept"));
    store.SetInt("memory", 2);
    EXPECT_EQ(store.GetInt("memory"), 2);
    EXPECT_FALSE(store.IsOpen());
    EXPECT_FALSE(std::filesystem::exists(_dir.Path() / "default"));
    ASSERT_TRUE(store.Open(_dir.Path().string()));
    EXPECT_EQ(store.GetInt("kept"), 1);
    // Values set while closed are dropped by Open, not merged into the file.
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

namespace {

// A folder under /tmp that an unprivileged user can reach (the build tree may not be).
struct OpenTempDir {
    OpenTempDir() {
        // mkdtemp writes the chosen name into this buffer, so it must be an array, not a literal.
        char tmpl[] = "/tmp/tw-prefs-XXXXXX";
        path = ::mkdtemp(tmpl) ? tmpl : "";
        // mkdtemp makes the folder for its owner alone; others need read and execute to enter it.
        fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    }
    // Tests take permissions away, and removal could fail without them, so the owner's are added
    // back first.
    ~OpenTempDir() {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(path, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
    std::string File() const { return path + "/" + PreferencesStore::kFileName; }
    std::string path;
};

constexpr uid_t kNobody = 65534;

// Gives `path` to the unprivileged user when the tests run as root (so permissions hold for it).
void GiveAway(const std::string& path) {
    // Only root can give files away; otherwise the file already belongs to the user running the
    // tests.
    if (::geteuid() == 0 && ::chown(path.c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << "chown " << path;
}

// Runs `body` in a child process that file permissions bind (as nobody when the tests run as
// root, which ignores them); true when the body returned true.
bool Unprivileged(const std::function<bool()>& body) {
    // Text still buffered at the fork would exist in both processes and could come out twice.
    std::fflush(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        // Groups go before the user: once setuid has given up root, the process may no longer
        // change them.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            std::_Exit(3);
        Engine::Log::SetConsoleEnabled(std::getenv("TW_TEST_LOG") != nullptr);
        // _Exit ends the child without running destructors, which would delete the parent's
        // temporary folders. The result travels only as the exit code, as gtest failures recorded
        // in the child never reach the parent.
        std::_Exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Reports a failed expectation of a child on its stderr; false so the child fails.
bool Expect(bool ok, const std::string& what) {
    // stderr is not buffered, so the text gets out even though the child ends with _Exit.
    if (!ok) std::fprintf(stderr, "child: expected %s\n", what.c_str());
    return ok;
}

// The marker must match the name the store gives a file it moves aside, as callers check that this
// list is empty.
std::vector<std::string> BrokenFiles(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".broken-") != std::string::npos) out.push_back(e.path().string());
    return out;
}

void WriteSavedGame(const std::string& dir) {
    // Closed by its destructor on return, so callers change permissions on a finished file.
    PreferencesStore store;
    ASSERT_TRUE(store.Open(dir));
    store.SetInt("PlayerLevel", 7);
    store.SetString("name", "saved");
}

}  // namespace

TEST_F(PreferencesStoreTest, AStoreThisProcessMayNotReadStaysWhereItIsUntouched) {
    OpenTempDir dir;
    WriteSavedGame(dir.path);
    GiveAway(dir.path);  // the folder is writable: moving the file aside would succeed
    fs::permissions(dir.File(), fs::perms::none);
    const bool ok = Unprivileged([&] {
        Engine::LogCapture log;
        PreferencesStore store;
        // Collecting with &= lets the checks go on after a failure, so one run can print several.
        bool good = Expect(!store.Open(dir.path), "Open to fail");
        good &= Expect(!store.IsOpen() && store.LastBrokenFile().empty(), "no file in use, none moved");
        good &= Expect(log.Contains(Engine::LogChannel::Error, "cannot read " + dir.File()), "an error naming the file");
        store.SetInt("PlayerLevel", 1);  // kept in memory
        return good && Expect(store.GetInt("PlayerLevel") == 1, "the session's value");
    });
    EXPECT_TRUE(ok);
    // The parent needs access again before it can reopen the file. Level 7, not the child's 1,
    // shows that the session's value stayed in memory.
    fs::permissions(dir.File(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(BrokenFiles(dir.path).empty());
    PreferencesStore store;
    ASSERT_TRUE(store.Open(dir.path));
    EXPECT_EQ(store.GetInt("PlayerLevel"), 7) << "the saved game is still there";
}

TEST_F(PreferencesStoreTest, AnIntactStoreInAReadOnlyPlaceLoadsReadOnly) {
    struct Case {
        const char* name;
        fs::perms file;
    };
    // SQLite creates its journal or log files beside the database, so a read-only folder prevents
    // writing even when the file itself is writable.
    for (const Case& c : {Case{"read-only folder, writable file", fs::perms::owner_read | fs::perms::owner_write},
                          Case{"read-only folder and file", fs::perms::owner_read}}) {
        SCOPED_TRACE(c.name);
        OpenTempDir dir;
        WriteSavedGame(dir.path);
        // As root, the file goes to the unprivileged user, so the owner bits of each case apply to
        // it.
        GiveAway(dir.File());
        fs::permissions(dir.File(), c.file | fs::perms::group_read | fs::perms::others_read);
        // Taken away last, with no write bit for anyone: WriteSavedGame had to create the file
        // here first.
        fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
        const bool ok = Unprivileged([&] {
            Engine::LogCapture log;
            PreferencesStore store;
            bool good = Expect(store.Open(dir.path), "Open to succeed");
            good &= Expect(store.ReadOnly(), "a read-only store");
            good &= Expect(store.GetInt("PlayerLevel") == 7 && store.GetString("name") == "saved", "the saved values");
            good &= Expect(log.Contains(Engine::LogChannel::Error, "can't be written"), "an error saying so");
            store.SetInt("PlayerLevel", 8);
            store.Delete("name");
            good &= Expect(store.GetInt("PlayerLevel") == 8 && !store.Has("name"), "changes for the session");
            return good;
        });
        EXPECT_TRUE(ok);
        // Writable again, so the parent's open is an ordinary one and shows what is really in the
        // file.
        fs::permissions(dir.path, fs::perms::owner_all);
        EXPECT_TRUE(BrokenFiles(dir.path).empty());
        PreferencesStore store;
        ASSERT_TRUE(store.Open(dir.path));
        EXPECT_EQ(store.GetInt("PlayerLevel"), 7) << "the file was not changed";
        EXPECT_EQ(store.GetString("name"), "saved");
    }
}

TEST_F(PreferencesStoreTest, RowsWithoutAKeyOrKindAreSkippedAndAnEmptyFileIsANewStore) {
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(DbFile().c_str(), &db), SQLITE_OK);
        // Only the middle row is complete: the first lacks a key, the third a kind. GetInt reads
        // it back, so kind 0 is an int.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE prefs (key TEXT, kind INTEGER, value);"
                               "INSERT INTO prefs VALUES (NULL, 0, 5), ('kept', 0, 11), ('nokind', NULL, 3);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    {
        Engine::LogCapture log;
        PreferencesStore store;
        ASSERT_TRUE(store.Open(_dir.Path().string()));
        EXPECT_EQ(store.GetInt("kept"), 11);
        EXPECT_FALSE(store.Has("nokind"));
        EXPECT_TRUE(log.Contains(Engine::LogChannel::Warning, "without a key"));
        EXPECT_TRUE(log.Contains(Engine::LogChannel::Warning, "unknown kind"));
        // Bad rows cost only themselves; the file is not taken for broken.
        EXPECT_TRUE(store.LastBrokenFile().empty());
    }

    TestSupport::TempDir empty;
    const std::string file = (empty.Path() / PreferencesStore::kFileName).string();
    // Leaves a file of zero bytes, which is used in place with a warning and no error.
    std::ofstream(file).close();
    Engine::LogCapture log;
    PreferencesStore store;
    ASSERT_TRUE(store.Open(empty.Path().string()));
    EXPECT_TRUE(log.Contains(Engine::LogChannel::Warning, file + " is empty"));
    EXPECT_EQ(log.Count(Engine::LogChannel::Error), 0u);
    store.SetInt("k", 2);
    store.Close();
    PreferencesStore again;
    ASSERT_TRUE(again.Open(empty.Path().string()));
    EXPECT_EQ(again.GetInt("k"), 2);
}
