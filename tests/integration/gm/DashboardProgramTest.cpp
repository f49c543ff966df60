// The gm-devserver dashboard after a short autoplay run of the real game against the real server
// program: its JSON views agree with the progress records the server received and with what the
// bot played, and Debian's chromium, headless, renders the page from them.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/platform/HttpClient.h"
#include "tests/integration/gm/DevToolsBrowser.h"
#include "tests/support/Programs.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using TestSupport::ReadAll;

// The server, the game and the hand-made forms all use this one value. It is long and distinctive,
// so finding it in a JSON view or a page dump can only mean that the secret itself was shown.
constexpr const char* kSecret = "dashboard-secret-5c1e77ab";
// The server's configuration, the game's environment and the posted forms must all carry the same
// id.
constexpr int kGameId = 4242;

// Both counts start at zero, so an entry that a map creates on first access can be added to
// straight away.
struct Outcome {
    int won = 0, lost = 0;
};

// The server's own certificate serves as the CA file, so verification stays on and a connection to
// a server with another certificate fails. The server must have started, because its port and
// certificate path are read here.
std::unique_ptr<httplib::SSLClient> ClientOf(const TestSupport::DevServerProgram& server) {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", server.Port());
    c->set_ca_cert_path(server.Certificate().c_str());
    c->enable_server_certificate_verification(true);
    return c;
}

// The secret goes in through the configuration JSON here, while the shared fixture passes it in
// the environment. The directory has to outlive the returned server, which was given a path to it.
std::unique_ptr<TestSupport::DevServerProgram> OwnServer(const TestSupport::TempDir& dir) {
    return std::make_unique<TestSupport::DevServerProgram>(
        TW_GM_DEVSERVER_BIN, dir.Path().string(), json{{"gameId", kGameId}, {"secretKey", kSecret}}.dump(),
        std::vector<std::string>{});
}

// One server fed by one autoplay run (the tutorial and two levels), shared by the tests below.
class DashboardProgramTest : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite. It asserts nothing itself: it leaves its
    // results in the static fields, and SetUp checks them before each test.
    static void SetUpTestSuite() {
        _dir = new TestSupport::TempDir();
        // The A/B test id 3 and group 2 come back in the players view, where a test expects
        // exactly these numbers.
        _server = new TestSupport::DevServerProgram(
            TW_GM_DEVSERVER_BIN, _dir->Path().string(),
            json{{"gameId", kGameId}, {"abTestId", 3}, {"abTestGroup", 2},
                 {"gameSettings", {{"trackProgress", true}}}, {"settings", json::object()}}
                .dump(),
            {std::string("TUMBLEWICK_GM_SECRET=") + kSecret});
        // Without a server there is no port for the game to connect to. The exit code then stays
        // at -1, and SetUp fails first on the server check, with the server's error output.
        if (!_server->Started()) return;
        const std::string out = _dir->File("game.out");
        // The game trusts the server through the CA file and signs in with the same game id and
        // secret, so its requests reach this server only. The data directory lies inside the
        // temporary one, so the run starts without earlier progress.
        const pid_t game = TestSupport::Spawn(
            {TW_GAME_BINARY, "--headless", "--autoplay", "--levels", "2", "--data-dir", _dir->File("game-data")},
            {"TUMBLEWICK_GM_URL=https://127.0.0.1:" + std::to_string(_server->Port()) + "/tracker",
             "TUMBLEWICK_GM_CA_FILE=" + _server->Certificate(), "TUMBLEWICK_GM_GAME_ID=" + std::to_string(kGameId),
             std::string("TUMBLEWICK_GM_SECRET=") + kSecret},
            out);
        // When no process was started there is nothing to wait for, and -1 makes SetUp's check for
        // exit code 0 fail.
        _gameExit = game > 0 ? TestSupport::WaitExit(game) : -1;
        // The log joins both output streams for failure messages, while the count below reads
        // standard output alone, so a matching line on the error stream is not counted.
        _gameLog = ReadAll(out) + ReadAll(out + ".err");
        std::istringstream lines(ReadAll(out));
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            // A result line has to start with the level's name: "Level_1 won " followed by more
            // text matches and captures "won". The space after the outcome is required, and lines
            // of any other form are skipped.
            if (std::regex_search(line, m, std::regex(R"(^Level_\S+ (won|lost) )"))) {
                ++_played;
                (m[1] == "won" ? _bot.won : _bot.lost) += 1;
            }
        }
    }
    // The server goes first, because it was started with a path inside the directory.
    static void TearDownTestSuite() {
        delete _server;
        delete _dir;
    }
    // The checks go from cause to effect: a server that did not start also means no game run and
    // no played levels. A failed assertion here keeps the test body from running on missing data.
    // The count of 3 is the tutorial plus the two levels asked for.
    void SetUp() override {
        ASSERT_TRUE(_server->Started()) << _server->ErrorOutput();
        ASSERT_EQ(_gameExit, 0) << _gameLog;
        ASSERT_EQ(_played, 3) << _gameLog;
    }

    static std::unique_ptr<httplib::SSLClient> Client() { return ClientOf(*_server); }
    // Every call opens a new client and sends the admin token. A failed request marks the test as
    // failed but does not stop it: the caller gets a JSON null, whose size is 0, so a following
    // size assertion ends the test.
    static json Get(const std::string& path) {
        auto r = Client()->Get(path.c_str(), {{"X-Admin-Token", _server->AdminToken()}});
        EXPECT_TRUE(r && r->status == 200) << path;
        return r && r->status == 200 ? json::parse(r->body) : json(nullptr);
    }
    // The trailing slash matters, since callers append "#token=..." directly.
    static std::string PageUrl() { return "https://127.0.0.1:" + std::to_string(_server->Port()) + "/admin/"; }

    static TestSupport::TempDir* _dir;
    static TestSupport::DevServerProgram* _server;
    // Stays at -1 until a game process has been waited for, so a run that never happened cannot
    // pass for a good exit.
    static int _gameExit;
    static std::string _gameLog;
    static int _played;
    // The outcomes as the game printed them, a source independent of the server's records and of
    // its views.
    static Outcome _bot;
};

TestSupport::TempDir* DashboardProgramTest::_dir = nullptr;
TestSupport::DevServerProgram* DashboardProgramTest::_server = nullptr;
int DashboardProgramTest::_gameExit = -1;
std::string DashboardProgramTest::_gameLog;
int DashboardProgramTest::_played = 0;
Outcome DashboardProgramTest::_bot;

// What the accepted progress requests hold, summed per step name.
std::map<std::string, Outcome> ProgressRecords(const json& received) {
    std::map<std::string, Outcome> out;
    for (const auto& r : received) {
        // A request that was refused, by HTTP status or by return code, does not count, so retries
        // after a refusal are not summed twice.
        if (r["endpoint"] != "updatePlayerProgress" || r["httpStatus"] != 200 || r["returnCode"] != 0) continue;
        // Each field is a pair, with the name at index 0 and the value at index 1.
        for (const auto& f : r["fields"]) {
            if (f[0] != "progress") continue;
            // The value is itself JSON text and needs a second parse. A record with stepName
            // "Level_1", status 1 and stepCount 1 adds 1 to the wins of "Level_1"; any other
            // status adds its stepCount to the losses. A step seen for the first time gets a
            // zeroed entry.
            for (const auto& rec : json::parse(f[1].get<std::string>()))
                (rec["status"] == 1 ? out[rec["stepName"]].won : out[rec["stepName"]].lost) +=
                    rec["stepCount"].get<int>();
        }
    }
    return out;
}

// Compares three accounts of the same run: the funnel against the raw records level by level, then
// the funnel's totals against what the game printed.
TEST_F(DashboardProgramTest, FunnelListsThePlayedLevelsAsTheProgressRecordsSay) {
    const auto records = ProgressRecords(Get("/admin/received"));
    const json funnel = Get("/admin/funnel");
    ASSERT_FALSE(funnel["levels"].empty()) << funnel.dump();
    Outcome total;
    std::size_t levelRecords = 0;
    for (const auto& l : funnel["levels"]) {
        const std::string step = l["stepName"];
        // This has to be an assertion that stops the test, because the at() calls below throw for
        // a step without records.
        ASSERT_TRUE(records.count(step)) << step << " is in the funnel but no record names it";
        EXPECT_EQ(l["won"], records.at(step).won) << step;
        EXPECT_EQ(l["lost"], records.at(step).lost) << step;
        // A level counts as started once per finished attempt, so two losses and one win make
        // three starts.
        EXPECT_EQ(l["started"], records.at(step).won + records.at(step).lost) << step;
        // One game installation played the whole run, so no level can have more than one player.
        EXPECT_EQ(l["players"], 1) << step;
        EXPECT_TRUE(l["medianDurationSeconds"].is_number()) << step;
        total.won += l["won"].get<int>();
        total.lost += l["lost"].get<int>();
        ++levelRecords;
    }
    // The loop above shows that each funnel level has records; this shows the reverse, that no
    // recorded step is absent from the funnel. "GameStart" is the one step kept out of the levels:
    // with three levels and that step, the records must hold four names.
    EXPECT_EQ(levelRecords + (records.count("GameStart") ? 1 : 0), records.size());
    // Every level the bot played was reported, with its outcome, in level order from 1.
    EXPECT_EQ(total.won, _bot.won) << funnel.dump() << _gameLog;
    EXPECT_EQ(total.lost, _bot.lost) << funnel.dump() << _gameLog;
    // Index 0 must hold level 1, index 1 level 2 and so on, which rules out gaps, duplicates and a
    // wrong order.
    for (std::size_t i = 0; i < funnel["levels"].size(); ++i) EXPECT_EQ(funnel["levels"][i]["level"], i + 1);
    EXPECT_EQ(funnel["gameStart"]["started"], 1);
}

TEST_F(DashboardProgramTest, PlayersShowTheGamesInstallation) {
    const json players = Get("/admin/players");
    // Stops the test before players[0] is read from an empty list.
    ASSERT_EQ(players.size(), 1u) << players.dump();
    const json& p = players[0];
    EXPECT_GT(p["playerId"].get<std::int64_t>(), 100000);
    EXPECT_FALSE(p["deviceId"].get<std::string>().empty());
    EXPECT_FALSE(p["device"]["deviceModel"].get<std::string>().empty()) << p.dump();
    EXPECT_FALSE(p["device"]["deviceOs"].get<std::string>().empty()) << p.dump();
    // This and the group below are the values that SetUpTestSuite put in the server's
    // configuration.
    EXPECT_EQ(p["abTestId"], 3);
    EXPECT_EQ(p["abTestGroup"], 2);
    // Levels are numbered from 1 without gaps, so the highest level reached equals the number of
    // levels in the funnel.
    EXPECT_EQ(p["levelReached"], Get("/admin/funnel")["levels"].size());
    EXPECT_EQ(p["levelsWon"], _bot.won);
    // Equality is allowed, since both times may fall in the same millisecond.
    EXPECT_LE(p["firstSeenMs"].get<std::int64_t>(), p["lastSeenMs"].get<std::int64_t>());
    // Nothing the server shows holds the secret.
    for (const char* path : {"/admin/players", "/admin/funnel", "/admin/sessions", "/admin/performance",
                             "/admin/requests?last=1000", "/admin/summary"})
        EXPECT_EQ(Get(path).dump().find(kSecret), std::string::npos) << path;
}

// The client sends no token header at all. One client serves all the calls, unlike in Get.
TEST_F(DashboardProgramTest, WithoutTheTokenTheDataCallsAnswer401) {
    auto client = Client();
    for (const char* path : {"/admin/summary", "/admin/players", "/admin/funnel", "/admin/sessions",
                             "/admin/performance", "/admin/requests", "/admin/faults"}) {
        auto r = client->Get(path);
        // A request without any response gives an empty result, and reading its status would be
        // invalid, so the test stops here.
        ASSERT_TRUE(r) << path;
        EXPECT_EQ(r->status, 401) << path;
    }
    // The page itself has to load without a token, because it carries the form where the token is
    // entered.
    auto page = client->Get("/admin/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
}

// ---- the page in a real browser -----------------------------------------------------------

std::string FindChromium() {
    // A non-empty TW_CHROMIUM decides alone: if it names nothing executable, the result is empty
    // and the browser tests are skipped, with no fall back to PATH. An unset or empty variable
    // leads to the search below.
    if (const char* env = std::getenv("TW_CHROMIUM"); env && *env) return access(env, X_OK) == 0 ? env : "";
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    // Both names are tried in one directory before the next, so "chromium-browser" in an early
    // directory wins over "chromium" in a later one.
    for (std::string dir; std::getline(dirs, dir, ':');)
        for (const char* name : {"chromium", "chromium-browser"}) {
            const fs::path candidate = fs::path(dir) / name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        }
    return {};
}

// The base64 SHA-256 of the certificate's public key: chromium trusts exactly this key.
std::string SpkiHash(const std::string& certPath) {
    // Any failure to open or parse the certificate gives an empty string. The file is closed
    // before the parse result is checked, so both outcomes release it.
    FILE* f = std::fopen(certPath.c_str(), "r");
    if (!f) return {};
    X509* cert = PEM_read_X509(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    if (!cert) return {};
    unsigned char* der = nullptr;
    // Because der is null, OpenSSL allocates the buffer and stores its address there; the caller
    // must free it. The key object belongs to the certificate and is not freed separately. The
    // encoded bytes are a copy, so the certificate can go at once.
    const int length = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
    X509_free(cert);
    if (length <= 0) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_Digest(der, static_cast<std::size_t>(length), digest, &digestLength, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    // Base64 turns every 3 bytes into 4 characters, and the encoder adds a terminating zero. The
    // 32 bytes of a SHA-256 digest become 44 characters plus that zero, well within four times the
    // largest digest size.
    unsigned char text[4 * EVP_MAX_MD_SIZE];
    // The returned length leaves out the terminating zero, so it is the length of the string
    // itself.
    const int textLength = EVP_EncodeBlock(text, digest, static_cast<int>(digestLength));
    return std::string(reinterpret_cast<char*>(text), static_cast<std::size_t>(textLength));
}

// An exit code of -1 means that the browser was never started.
struct BrowserRun {
    int exitCode = -1;
    std::string out, err;
};

// One headless chromium run on a fresh profile, bounded by `timeout`.
BrowserRun RunChromium(const std::string& chromium, const TestSupport::TempDir& dir, const std::string& certificate,
                       const std::string& name, const std::vector<std::string>& what, const std::string& url) {
    // The outer timeout ends a hung browser after 120 seconds with a non-zero code, which the
    // callers' exit check catches. The virtual time budget, in milliseconds, lets the page's
    // scripts and timers run before the dump or picture is taken. Logging to stderr is what brings
    // console messages to ScriptErrors. The profile directory is built from the name, so each run
    // on one directory needs a name of its own to start fresh.
    std::vector<std::string> args = {"/usr/bin/timeout", "120", chromium, "--headless", "--disable-gpu",
                                     "--disable-quic", "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                                     "--enable-logging=stderr", "--v=0", "--virtual-time-budget=10000",
                                     "--user-data-dir=" + dir.File("chromium-" + name),
                                     "--ignore-certificate-errors-spki-list=" + SpkiHash(certificate)};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // chromium refuses to run as root with its sandbox
    // The caller's switches, such as the one for a DOM dump, join the common ones, and the address
    // comes last.
    args.insert(args.end(), what.begin(), what.end());
    args.push_back(url);
    const std::string out = dir.File("chromium-" + name + ".out");
    const pid_t pid = TestSupport::Spawn(args, {}, out);
    BrowserRun run;
    run.exitCode = pid > 0 ? TestSupport::WaitExit(pid) : -1;
    run.out = ReadAll(out);
    run.err = ReadAll(out + ".err");
    return run;
}

// Console lines that report a script error or a blocked load.
std::vector<std::string> ScriptErrors(const std::string& err) {
    // A line must come from the console and also hold one of the listed markers, so the browser's
    // own log noise and harmless console output are passed over. Tests compare the result with an
    // empty list, which makes a failure print the offending lines.
    std::vector<std::string> out;
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);)
        if (line.find(":CONSOLE") != std::string::npos &&
            (line.find("Uncaught") != std::string::npos || line.find("Content Security Policy") != std::string::npos ||
             line.find("Failed to load") != std::string::npos || line.find("dashboard:") != std::string::npos))
            out.push_back(line);
    return out;
}

// Where the screenshots stay: build/test-tmp/dashboard under ctest.
fs::path ShotDir() {
    // Without TW_TEST_TMP the pictures go under the system's temporary directory. The directory
    // may already exist from an earlier run.
    const char* tmp = std::getenv("TW_TEST_TMP");
    const fs::path dir = fs::path(tmp ? tmp : fs::temp_directory_path().string()) / "dashboard";
    fs::create_directories(dir);
    return dir;
}

constexpr const char* kNoChromium =
    "chromium is not installed (scripts/deps.sh installs it when it can; it could not here), or "
    "TW_CHROMIUM names no program: the dashboard's browser test is skipped";

TEST_F(DashboardProgramTest, BrowserRendersThePlayerAndTheFunnelWithTheToken) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << kNoChromium;
    // Fixes the arguments that every run in this test shares; only the name, the switches and the
    // address vary.
    auto Run = [&](const std::string& name, const std::vector<std::string>& what, const std::string& url) {
        return RunChromium(chromium, *_dir, _server->Certificate(), name, what, url);
    };
    const json players = Get("/admin/players");
    const json funnel = Get("/admin/funnel")["levels"];
    ASSERT_EQ(players.size(), 1u);
    // The token travels in the fragment, which a browser does not send to the server; the page's
    // own script has to read it.
    const std::string url = PageUrl() + "#token=" + _server->AdminToken();

    const BrowserRun dom = Run("dom", {"--dump-dom"}, url);
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    const std::string& html = dom.out;
    // The page marks its state on the body, so this tells a finished load from one that stopped at
    // the login form or was dumped too early.
    EXPECT_NE(html.find("data-state=\"ready\""), std::string::npos) << html;
    EXPECT_NE(html.find("data-script-errors=\"0\""), std::string::npos) << html;
    EXPECT_EQ(ScriptErrors(dom.err), std::vector<std::string>{});
    // The player's row with its id and device; one funnel row per level with its counts.
    const std::string id = std::to_string(players[0]["playerId"].get<std::int64_t>());
    std::smatch row;
    // The lazy group ends at the first closing row tag, so it holds one row only. The dot does not
    // match a line break, so the row must be written on a single line.
    ASSERT_TRUE(std::regex_search(html, row, std::regex("<tr data-player=\"" + id + "\">(.*?)</tr>")))
        << "no player row for " << id << "\n" << html;
    EXPECT_NE(row[1].str().find(players[0]["device"]["deviceModel"].get<std::string>()), std::string::npos) << row[1];
    for (const auto& l : funnel) {
        // For level 1, started once and won, the row reads Level_1, 1, 1, 1, 0. The first 1 is the
        // number of players, fixed because one installation played; then come started, won and
        // lost. The comparison is on exact text, so a change to the page's markup or column order
        // needs a change here.
        const std::string want = "<tr data-level=\"" + std::to_string(l["level"].get<int>()) + "\"><td>" +
                                 l["stepName"].get<std::string>() + "</td><td class=\"num\">1</td><td class=\"num\">" +
                                 std::to_string(l["started"].get<int>()) + "</td><td class=\"num\">" +
                                 std::to_string(l["won"].get<int>()) + "</td><td class=\"num\">" +
                                 std::to_string(l["lost"].get<int>()) + "</td>";
        EXPECT_NE(html.find(want), std::string::npos) << want << "\n" << html;
    }
    EXPECT_NE(html.find("class=\"won\""), std::string::npos) << "no funnel bars";
    // Sessions as the server has them: none yet, or one row per player.
    const json sessions = Get("/admin/sessions");
    // The run may have sent no session reports, so both cases are accepted: the empty notice here,
    // or the player rows in the loop below.
    if (sessions["sessions"].empty()) {
        EXPECT_NE(html.find("<p class=\"empty\">No session reports received"), std::string::npos) << html;
    }
    for (const auto& p : sessions["players"])
        EXPECT_NE(html.find("<tr data-player=\"" + std::to_string(p["playerId"].get<std::int64_t>()) +
                            "\"><td class=\"num\">" + std::to_string(p["playerId"].get<std::int64_t>()) +
                            "</td><td class=\"num\">" + std::to_string(p["sessions"].get<int>()) + "</td>"),
                  std::string::npos)
            << html;
    EXPECT_EQ(html.find(kSecret), std::string::npos);
    // This gives the check above its weight: the request list was drawn with its secret fields
    // masked, not merely left out.
    EXPECT_NE(html.find("(hidden)"), std::string::npos) << "the last requests show the secret's place";
    // The token left the address once the page took it.
    EXPECT_EQ(html.find(_server->AdminToken()), std::string::npos);

    // A picture of the page, kept for people to look at.
    const fs::path shot = ShotDir() / "dashboard.png";
    // The picture directory outlives the test, and an old file would satisfy the checks below even
    // if chromium wrote nothing.
    fs::remove(shot);
    const BrowserRun picture = Run("shot", {"--window-size=1280,1900", "--screenshot=" + shot.string()}, url);
    ASSERT_EQ(picture.exitCode, 0) << picture.err;
    const std::string png = ReadAll(shot.string());
    // The lower bound turns away an empty or cut-off file, and stopping here keeps substr from
    // throwing on an empty string.
    ASSERT_GT(png.size(), 10000u) << shot;
    // A PNG file starts with one non-text byte followed by the letters "PNG", hence the offset of
    // 1.
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(DashboardProgramTest, BrowserWithoutTheTokenShowsTheLoginForm) {
    const std::string chromium = FindChromium();
    if (chromium.empty()) GTEST_SKIP() << kNoChromium;
    auto Run = [&](const std::string& name, const std::vector<std::string>& what, const std::string& url) {
        return RunChromium(chromium, *_dir, _server->Certificate(), name, what, url);
    };
    // The address has no fragment and the profile is new, so the page has no token from anywhere.
    const BrowserRun dom = Run("login", {"--dump-dom"}, PageUrl());
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    const std::string& html = dom.out;
    EXPECT_NE(html.find("data-state=\"login\""), std::string::npos) << html;
    EXPECT_NE(html.find("<section id=\"login\">"), std::string::npos) << "the login form is not shown\n" << html;
    // A dumped DOM writes a boolean attribute with an empty value, which is why the text is
    // hidden="" and not a bare hidden.
    EXPECT_NE(html.find("<div id=\"dashboard\" hidden=\"\">"), std::string::npos) << html;
    // Hiding the dashboard is not enough: no player or level row may be in the document at all.
    EXPECT_EQ(html.find("data-player="), std::string::npos);
    EXPECT_EQ(html.find("data-level="), std::string::npos);
    EXPECT_EQ(ScriptErrors(dom.err), std::vector<std::string>{});
    // A wrong token is refused by the server, and the page says so.
    const BrowserRun wrong = Run("wrong", {"--dump-dom"}, PageUrl() + "#token=not-the-token");
    ASSERT_EQ(wrong.exitCode, 0) << wrong.err;
    EXPECT_NE(wrong.out.find("data-state=\"login\""), std::string::npos) << wrong.out;
    EXPECT_NE(wrong.out.find("The server refused that token."), std::string::npos) << wrong.out;
    EXPECT_EQ(wrong.out.find("data-player="), std::string::npos);
}

// The page against a server of a test's own, fed by nothing but the test.
class DashboardPageTest : public ::testing::Test {
protected:
    // A skip in SetUp also skips the test body, and it comes before the server is started, so a
    // machine without chromium does no needless work.
    void SetUp() override {
        _chromium = FindChromium();
        if (_chromium.empty()) GTEST_SKIP() << kNoChromium;
        _server = OwnServer(_dir);
        ASSERT_TRUE(_server->Started()) << _server->ErrorOutput();
        _client = ClientOf(*_server);
    }

    std::string _chromium;
    // Members are destroyed in reverse order of declaration: the client, then the server, then
    // this directory. Moving it below the server would remove the directory while the server still
    // runs.
    TestSupport::TempDir _dir;
    std::unique_ptr<TestSupport::DevServerProgram> _server;
    std::unique_ptr<httplib::SSLClient> _client;
};

// Session reports posted by the test to a server of its own: the page draws their lengths.
TEST_F(DashboardPageTest, BrowserDrawsSessionLengthsAsAHistogram) {
    // Posts one form as the game would, with the common fields first. The assertion returns from
    // the lambda only, so after a failed post the test goes on, already marked as failed.
    auto send = [&](const std::string& endpoint, const std::vector<std::pair<std::string, std::string>>& fields) {
        Engine::WebForm form;
        form.AddField("clientApiVersion", "1.2");
        form.AddField("secretKey", kSecret);
        form.AddField("gameId", kGameId);
        for (const auto& [k, v] : fields) form.AddField(k, v);
        auto r = _client->Post(("/tracker/" + endpoint).c_str(), form.Encode(), "application/x-www-form-urlencoded");
        ASSERT_TRUE(r && r->status == 200) << endpoint;
    };
    // Player 5: sessions of 45 s, 200 s (two records back to back) and 20 s; player 6: 75 s.
    auto records = [](const std::vector<std::pair<std::string, int>>& list) {
        // The pair {"5_1000045", 45} becomes an entry with k "5_1000045", d 45 and i the text
        // "{}", inside impressionDataList. The result is JSON text, because it is sent as a single
        // form value.
        json out = json::array();
        for (const auto& [key, seconds] : list) out.push_back({{"k", key}, {"d", seconds}, {"i", "{}"}});
        return json{{"impressionDataList", out}}.dump();
    };
    // Taking the seconds from the number in the key shows where a record begins: 1005200 - 100 =
    // 1005100, exactly the key number of the record before it, so those two form one session of
    // 200 s. The pair is split over two posts, so the joining has to work across requests.
    send("updateSessionData", {{"playerId", "5"}, {"sessionData", records({{"5_1000045", 45}, {"5_1005100", 100}})}});
    send("updateSessionData", {{"playerId", "5"}, {"sessionData", records({{"5_1005200", 100}, {"5_1009020", 20}})}});
    // Player 6 uses the other endpoint, which gives a plain duration without keys.
    send("updateSession", {{"playerId", "6"}, {"duration", "75"}});

    const std::string url =
        "https://127.0.0.1:" + std::to_string(_server->Port()) + "/admin/#token=" + _server->AdminToken();
    const BrowserRun dom = RunChromium(_chromium, _dir, _server->Certificate(), "sessions", {"--dump-dom"}, url);
    ASSERT_EQ(dom.exitCode, 0) << dom.err;
    EXPECT_NE(dom.out.find("data-state=\"ready\""), std::string::npos) << dom.out;
    EXPECT_EQ(ScriptErrors(dom.err), std::vector<std::string>{});
    // Four records were sent for player 5, but the joined pair counts once, which leaves three
    // sessions.
    EXPECT_NE(dom.out.find("<tr data-player=\"5\"><td class=\"num\">5</td><td class=\"num\">3</td>"),
              std::string::npos)
        << dom.out;
    EXPECT_NE(dom.out.find("<tr data-player=\"6\"><td class=\"num\">6</td><td class=\"num\">1</td>"),
              std::string::npos)
        << dom.out;
    // Bins of 30 s up to the longest session: 20, 45, 75 and 200 s fill four of them.
    std::size_t bars = 0, filled = 0;
    // The captured height tells a filled bar from an empty one, as an empty bin still has its
    // rectangle.
    const std::regex bar(R"re(<rect class="bar"[^>]* height="([0-9.]+)")re");
    for (auto it = std::sregex_iterator(dom.out.begin(), dom.out.end(), bar); it != std::sregex_iterator(); ++it) {
        ++bars;
        if (std::stod((*it)[1]) > 0) ++filled;
    }
    // The longest session, 200 s, falls in the seventh bin, from 180 to 210 s. Had its two records
    // stayed apart, the longest would be 100 s and four bins would do.
    EXPECT_EQ(bars, 7u) << dom.out;
    // 20 s falls in the first bin, 45 s in the second, 75 s in the third and 200 s in the seventh;
    // the three between them have no height.
    EXPECT_EQ(filled, 4u) << dom.out;
    EXPECT_NE(dom.out.find("<p class=\"empty\" hidden=\"\">No session reports"), std::string::npos) << dom.out;
    // No progress records: the funnel says so and draws no empty chart.
    EXPECT_NE(dom.out.find("<p class=\"empty\">No progress records received."), std::string::npos) << dom.out;
    // The pattern expects the hidden attribute after the id within the same tag.
    EXPECT_TRUE(std::regex_search(dom.out, std::regex(R"re(<svg[^>]*id="funnel-chart"[^>]*hidden="")re"))) << dom.out;
    const fs::path shot = ShotDir() / "dashboard-sessions.png";
    fs::remove(shot);
    const BrowserRun picture = RunChromium(_chromium, _dir, _server->Certificate(), "sessions-shot",
                                           {"--window-size=1280,1100", "--screenshot=" + shot.string()}, url);
    ASSERT_EQ(picture.exitCode, 0) << picture.err;
    EXPECT_EQ(ReadAll(shot.string()).substr(1, 3), "PNG");
}

// A person's way in: the login form, then the fault switches, driven over the DevTools protocol
// against a server of the test's own (its faults change).
TEST_F(DashboardPageTest, BrowserLoginFormKeepsTheTokenForTheTabAndTheFaultFormSetsTheSwitches) {
    // Asks the server directly, so the form's effect is checked apart from what the page claims. A
    // failed call gives null, which matches none of the expected values.
    auto faults = [&] {
        auto r = _client->Get("/admin/faults", {{"X-Admin-Token", _server->AdminToken()}});
        return r && r->status == 200 ? json::parse(r->body) : json(nullptr);
    };

    // One browser stays open through the whole test. The one-shot runs above cannot show what a
    // tab keeps across a reload.
    TestSupport::DevToolsBrowser browser(
        _chromium, _dir.File("profile"), {"--ignore-certificate-errors-spki-list=" + SpkiHash(_server->Certificate())},
        _dir.File("chromium.log"));
    ASSERT_TRUE(browser.Started());
    ASSERT_TRUE(browser.Open("https://127.0.0.1:" + std::to_string(_server->Port()) + "/admin/"));
    // While a page is loading there may be no body yet; the guard makes the expression falsy then,
    // so the wait goes on instead of hitting a script error. Callers append the quoted state.
    const std::string state = "document.body && document.body.dataset.state === ";
    ASSERT_TRUE(browser.WaitUntil(state + "'login'")) << browser.Evaluate("document.documentElement.outerHTML");

    // A wrong token is refused and forgotten; the right one opens the dashboard and stays for the tab.
    const std::string submit = "(t) => { document.getElementById('token').value = t;"
                               " document.getElementById('login-form').requestSubmit(); }";
    browser.Evaluate("(" + submit + ")('not-the-token')");
    // The answer comes from the server, so the test waits for the message to appear before it
    // reads the text.
    ASSERT_TRUE(browser.WaitUntil("document.getElementById('login-message').textContent !== ''"));
    EXPECT_EQ(browser.Evaluate("document.getElementById('login-message').textContent"), "The server refused that token.");
    EXPECT_EQ(browser.Evaluate("sessionStorage.length"), 0);
    browser.Evaluate("(" + submit + ")('" + _server->AdminToken() + "')");
    ASSERT_TRUE(browser.WaitUntil(state + "'ready'")) << browser.Evaluate("document.body.outerHTML");
    EXPECT_EQ(browser.Evaluate("sessionStorage.getItem('gmDevserverAdminToken')"), _server->AdminToken());
    // The input is emptied after the login, so the token does not stay in the form.
    EXPECT_EQ(browser.Evaluate("document.getElementById('token').value"), "");
    EXPECT_EQ(browser.Evaluate("document.getElementById('login').hidden"), true);
    // The address never held a token, so after this reload it can only come from the tab's session
    // storage.
    browser.Reload();
    ASSERT_TRUE(browser.WaitUntil(state + "'ready'")) << "the token did not survive a reload of the tab";

    // The fault switches: an HTTP status, a dropped endpoint and failing calls, applied with the form.
    browser.Evaluate(R"js((() => {
        document.getElementById('failFirst').value = '2';
        const row = (name) => document.querySelector('#faults tr[data-endpoint="' + name + '"]');
        row('performance').querySelector('.status').value = '503';
        row('updateSession').querySelector('.drop').checked = true;
        document.getElementById('faults-form').requestSubmit();
    })())js");
    ASSERT_TRUE(browser.WaitUntil("document.getElementById('faults-message').textContent === 'Applied.'"))
        << browser.Evaluate("document.getElementById('faults-message').textContent");
    // This snapshot also serves below as the state that a rejected form must leave unchanged.
    const json applied = faults();
    EXPECT_EQ(applied["failFirst"], 2) << applied.dump();
    EXPECT_EQ(applied["status"]["performance"], 503) << applied.dump();
    EXPECT_EQ(applied["drop"], json::array({"updateSession"})) << applied.dump();
    // A value that is not a whole number is named and changes nothing.
    browser.Evaluate(R"js((() => {
        document.querySelector('#faults tr[data-endpoint="initialize"] .returnCode').value = '1.5';
        document.getElementById('faults-form').requestSubmit();
    })())js");
    // The message still reads "Applied." from the step before, so a change of text shows that the
    // second submit was handled.
    ASSERT_TRUE(browser.WaitUntil("document.getElementById('faults-message').textContent !== 'Applied.'"));
    EXPECT_EQ(browser.Evaluate("document.getElementById('faults-message').textContent"),
              "initialize return code: expected a whole number");
    // The form still held the earlier values when it was rejected, so the whole set is compared,
    // not just the field at fault.
    EXPECT_EQ(faults(), applied);

    // Logging out forgets the token: the next load shows the login form.
    browser.Evaluate("document.getElementById('logout').click()");
    // Click handlers run before click() returns, so the storage can be read without a wait.
    EXPECT_EQ(browser.Evaluate("sessionStorage.length"), 0);
    browser.Reload();
    ASSERT_TRUE(browser.WaitUntil(state + "'login'"));
    // Values in dataset are strings, hence "0" and not a number.
    EXPECT_EQ(browser.Evaluate("document.body.dataset.scriptErrors"), "0");
    EXPECT_EQ(browser.Errors(), std::vector<std::string>{});
}

}  // namespace
