// The GM client against the local GM service over HTTPS on loopback.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "gm/GmSettings.h"
#include "tests/gm/GmTestFixture.h"

// Runs the GM client through its whole initialization against a local HTTPS server and checks both
// ends: the statuses the client passes through and the requests the server recorded. A test starts
// the server, sets any faults, starts the client, then pumps frames until the status it expects.
// The client is process-wide state and Initialized is final, so tests that start it several times
// reset it between cases while the server and its request count carry on. The last test swaps the
// in-process server for the separate server program.
extern char** environ;

namespace ZorbetGM {
namespace {

using Engine::NetworkReachability;
using GmTest::kSecret;
using S = InitializationStatus;

DevServer::DevServerConfig ServerConfig(std::int64_t serverTimeOffsetMs = 0) {
    auto c = GmTest::ServerConfig(nlohmann::json::parse(R"({
        "abTestId": 12, "abTestGroup": 3,
        "gameSettings": {"trackProgress": true, "minClientVersion": 1.25, "adjustGiftEvent": "gift"},
        "settings": {"coins": 5}})"));
    c.serverTimeOffsetMs = serverTimeOffsetMs;
    return c;
}

class GmWireTest : public GmTest::GmFixture {
protected:
    // The status handler holds `this`, so it is removed before the fixture goes; a later status
    // change would otherwise write into a destroyed vector.
    void TearDown() override {
        ZorGm::StatusChanged().Unsubscribe(_statusToken);
        GmFixture::TearDown();
    }

    void StartServer(DevServer::DevServerConfig config = ServerConfig(), bool trust = true) {
        GmFixture::StartServer(std::move(config), trust);
    }

    // The client with a local store id, recording every status it passes through.
    void StartClient(std::int32_t gameId = GmTest::kGameId) {
        ZorGmGameSettings local;
        local.appStoreId = "local-store";
        // This object dies when StartClient returns, yet the tests go on through static calls: the
        // client's state does not live in it.
        ZorGm gm(local);
        ZorbetUtils::InternetConnectionController::Initialize();
        // Subscribed before Initialize, which can change the status before it returns; a later
        // subscription would miss the first entry of the sequence.
        _statusToken = ZorGm::StatusChanged().Subscribe([this](S s) { _statuses.push_back(s); });
        ZorGm::Initialize(std::make_shared<ZorGmConfig>(gameId, kSecret));
    }

    // Counts over the server's whole life, not per client, so looping tests compare against a
    // count taken before each start.
    std::size_t InitializeCalls() { return Requests("initialize").size(); }

    // Statuses in order of arrival. Tests compare the whole sequence, so an extra or repeated
    // transition fails as surely as a missing one.
    std::vector<S> _statuses;
    Engine::EventToken _statusToken{};
};

TEST_F(GmWireTest, SuccessfulInitialization) {
    StartServer(ServerConfig(-60'000));
    std::optional<S> statusDuringEvent;
    std::optional<GmParameters> received;
    // Registered before the client starts. The status has to be captured inside the callback,
    // because by the time the pump below ends it has already moved on.
    ZorGm::DoAfterInitialized([&](const GmParameters& p, const ZorGmGameSettings&) {
        statusDuringEvent = ZorGm::Status();
        received = p;
    });
    StartClient();
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Initialized; }, 5));

    // Listeners run before the status becomes Initialized, so code called from the event still
    // sees Initializing. It also means that once the pump has seen Initialized, `received` has
    // been filled.
    EXPECT_EQ(statusDuringEvent, S::Initializing);
    ASSERT_TRUE(received);
    EXPECT_GT(ZorGm::PlayerId(), 0);
    EXPECT_EQ(received->at("playerId").AsInteger(), ZorGm::PlayerId());
    EXPECT_EQ(ZorGm::Config()->AbTestId(), 12);
    EXPECT_EQ(ZorGm::Config()->AbTestGroup(), 3);
    // The service's gameSettings carry no appStoreId, so the local value survives the merge while
    // the three fields sent are taken.
    EXPECT_EQ(ZorGm::GameSettings().AppStoreId(), "local-store");
    EXPECT_TRUE(ZorGm::GameSettings().TrackProgress());
    EXPECT_FLOAT_EQ(ZorGm::GameSettings().MinClientVersion(), 1.25f);
    EXPECT_EQ(ZorGm::GameSettings().AdjustGiftEvent(), "gift");
    // The service's clock is a minute behind: the client's server time follows it.
    auto skew = DateTime::UtcNow() - ZorGm::ServerTimeNow();
    // Ticks become seconds; the 3 s of slack covers the request's travel time and the gap between
    // the two clock readings.
    EXPECT_NEAR(static_cast<double>(skew.count()) / DateTime::TicksPerSecond, 60.0, 3.0);
    EXPECT_EQ(_statuses, (std::vector<S>{S::Initializing, S::Initialized}));

    auto got = _server->Received();
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> names;
    for (const auto& [k, v] : got[0].fields) names.push_back(k);
    // Compares names and order exactly, so adding, dropping or moving a form field in the client
    // means changing this list.
    EXPECT_EQ(names, (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "platform", "environment",
                                               "deviceId", "userAge", "lang", "deviceModel", "deviceOs",
                                               "clientVersion"}));
    auto value = [&](const std::string& k) {
        // The marker text keeps an absent field distinct from one sent with an empty value.
        for (const auto& [n, v] : got[0].fields)
            if (n == k) return v;
        return std::string("(missing)");
    };
    EXPECT_EQ(value("clientApiVersion"), "1.2");
    EXPECT_TRUE(got[0].secretKeyValid);
    EXPECT_EQ(value("gameId"), "77");
    EXPECT_EQ(value("platform"), "0");
    EXPECT_EQ(value("environment"), "3");
    EXPECT_EQ(value("userAge"), "0");
    EXPECT_EQ(value("clientVersion"), "1.1");
    EXPECT_EQ(value("deviceId"), ZorGm::Config()->DeviceId());
    EXPECT_FALSE(got[0].chunked);
    EXPECT_EQ(got[0].expect, "");
    EXPECT_EQ(got[0].contentType, "application/x-www-form-urlencoded");

    // Initialized is final: a second Initialize is refused and sends nothing.
    ZorGm::Initialize(ZorGm::SharedConfig());
    Frames(5);
    EXPECT_EQ(InitializeCalls(), 1u);
}

TEST_F(GmWireTest, ClientVersionIsTheShortestPlainTextThatReadsBackAsTheSameNumber) {
    struct Case {
        const char* appVersion;
        const char* sent;
    };
    // The version travels as a float, so "1.10" and "1.1" are the same version. Some cases catch
    // common number formatting: six significant digits would turn 123456.7 into 123457, and
    // exponent form would turn 0.00001 into 1e-05.
    const Case cases[] = {
        {"1.10", "1.1"},
        {"1.2345678", "1.2345678"},
        {"0.00001", "0.00001"},
        {"2", "2"},
        {"3.0", "3"},
        {"10.25", "10.25"},
        {"0.1", "0.1"},
        {"123456.7", "123456.7"},
        {"007.50", "7.5"},
        {"16777217", "16777216"},  // beyond a float's whole numbers: the float it reads as
    };
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.appVersion);
        // Without a forgotten state the second case's Initialize would be refused, as the client
        // is already Initialized. The server is not restarted, hence the count taken afterwards.
        GmFixture::ForgetProcessState();
        const std::size_t before = InitializeCalls();
        ASSERT_TRUE(Engine::SystemInfo::SetAppVersion(c.appVersion));
        StartClient();
        ASSERT_TRUE(PumpUntilInitialized());
        auto sent = Requests("initialize");
        ASSERT_EQ(sent.size(), before + 1);
        EXPECT_EQ(Field(sent.back(), "clientVersion"), c.sent);
        // Exact float equality is meant here: the text must parse back to the very same value, not
        // a close one.
        EXPECT_EQ(std::strtof(c.sent, nullptr), ZorGm::Config()->ClientVersion()) << "reads back as the same number";
        // StartClient overwrites the token, so the old subscription must end here or later
        // statuses would be recorded twice. The exchange leaves an empty token for TearDown
        // instead of the used one.
        ZorGm::StatusChanged().Unsubscribe(std::exchange(_statusToken, {}));
    }
}

TEST_F(GmWireTest, EachRejectionFailsAndRetriesTenSecondsLater) {
    struct Case {
        const char* name;
        std::function<void(DevServer::Faults&)> fault;
    };
    // One case for each layer that can fail: the service's own return code, the HTTP status, the
    // body's syntax and the connection. Even the dropped connection counts as a received request,
    // as the checks below expect one more call in each case.
    const Case cases[] = {
        {"non-zero code", [](DevServer::Faults& f) { f.returnCode["initialize"] = 4; }},
        {"HTTP 500", [](DevServer::Faults& f) { f.status["initialize"] = 500; }},
        {"malformed body", [](DevServer::Faults& f) { f.malformed.insert("initialize"); }},
        {"dropped connection", [](DevServer::Faults& f) { f.drop.insert("initialize"); }},
    };
    StartServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZorGm::ResetForTests();
        _statuses.clear();
        _server->SetFaults({});
        DevServer::Faults faults;
        c.fault(faults);
        _server->SetFaults(faults);
        const std::size_t before = InitializeCalls();
        int initializedEvents = 0;
        auto token = ZorGm::Initialized().Subscribe([&](const GmParameters&, const ZorGmGameSettings&) { ++initializedEvents; });
        StartClient();
        ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Failed; }, 5));
        EXPECT_EQ(InitializeCalls(), before + 1);
        EXPECT_EQ(ZorGm::PlayerId(), 0);

        // The fault is lifted while the client waits, so the retry can succeed. The ten-second
        // delay is bracketed: nothing may be sent in the first 9.5 s, and the client must be
        // initialized within 3 s after that.
        _server->SetFaults({});
        RunFor(9.5, 0.02);
        EXPECT_EQ(InitializeCalls(), before + 1) << "retried too early";
        ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Initialized; }, 3));
        EXPECT_EQ(InitializeCalls(), before + 2);
        // The retry enters Initializing first and only then RetryingToSolveConnectionProblems; a
        // first attempt never shows the latter.
        EXPECT_EQ(_statuses, (std::vector<S>{S::Initializing, S::Failed, S::Initializing,
                                             S::RetryingToSolveConnectionProblems, S::Initialized}));
        EXPECT_EQ(initializedEvents, 1);
        ZorGm::Initialized().Unsubscribe(token);
        ZorGm::StatusChanged().Unsubscribe(_statusToken);
    }
}

TEST_F(GmWireTest, TimeoutIsFiveSecondsFirstAndTenOnTheRetry) {
    StartServer();
    DevServer::Faults slow;
    slow.latencyMs = 6500;  // past the first attempt's 5 s, within the retry's 10 s
    _server->SetFaults(slow);
    StartClient();
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Failed; }, 20));
    // Passes the ten-second retry delay. The latency is still in force, so the second attempt also
    // waits 6.5 s and would fail again if it had the first one's limit.
    RunFor(10.05, 0.02);
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Initialized; }, 20));
    EXPECT_EQ(_statuses, (std::vector<S>{S::Initializing, S::Failed, S::Initializing,
                                         S::RetryingToSolveConnectionProblems, S::Initialized}));
}

TEST_F(GmWireTest, WaitsForReachabilityThenStartsByItself) {
    StartServer();
    _reachability = NetworkReachability::NotReachable;
    StartClient();
    EXPECT_EQ(ZorGm::Status(), S::WaitingToConnectInternet);
    RunFor(3, 0.02);
    EXPECT_EQ(InitializeCalls(), 0u);
    // Only the reachability changes; there is no second Initialize call, so the client must notice
    // the connection itself.
    _reachability = NetworkReachability::ReachableViaCarrierDataNetwork;
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Initialized; }, 3));
    EXPECT_EQ(InitializeCalls(), 1u);
    EXPECT_EQ(_statuses, (std::vector<S>{S::WaitingToConnectInternet, S::Initializing, S::Initialized}));
}

TEST_F(GmWireTest, UntrustedServerCertificateIsRefused) {
    StartServer(ServerConfig(), /*trust=*/false);
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture capture;
    StartClient();
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Failed; }, 5));
    EXPECT_EQ(InitializeCalls(), 0u);  // refused before any request reached the server
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "certificate"));
}

TEST_F(GmWireTest, GameIdZeroNeverStarts) {
    StartServer();
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture capture;
    StartClient(0);
    RunFor(1, 0.02);
    EXPECT_EQ(ZorGm::Status(), S::NotStarted);
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "Please change default gameId to a valid value!"));
    EXPECT_EQ(InitializeCalls(), 0u);
}

TEST_F(GmWireTest, SecretKeyAppearsInNoLogLine) {
    StartServer();
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture capture;
    DevServer::Faults f;
    f.returnCode["initialize"] = 11;
    _server->SetFaults(f);
    StartClient();
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Failed; }, 5));
    _server->SetFaults({});
    RunFor(10.1, 0.02);
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Initialized; }, 3));
    // The settings description is logged too, so the loop below also checks that it leaves the key
    // out.
    GmSettings settings;
    settings.trackerUrl = _server->BaseUrl();
    settings.gameId = 77;
    settings.secretKey = kSecret;
    Engine::Log::Info(settings.Describe());
    // Guards against an empty pass: with nothing captured, the loop below would check nothing and
    // succeed.
    ASSERT_GT(capture.Entries().size(), 5u);
    for (const auto& e : capture.Entries()) EXPECT_EQ(e.text.find(kSecret), std::string::npos) << e.text;
}

// The gm-devserver program itself: started on a free port, it prints the port and serves.
TEST_F(GmWireTest, DevServerProgramServesTheClient) {
    const std::string dataDir = _dir.File("program");
    const std::string configPath = _dir.File("server.json");
    {
        std::ofstream cfg(configPath);
        cfg << nlohmann::json{{"gameId", GmTest::kGameId}, {"secretKey", kSecret}, {"gameSettings", nlohmann::json::object()}};
    }
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> args = {TW_GM_DEVSERVER_BIN, "--port", "0", "--data-dir", dataDir, "--config", configPath};
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn;
    // the list ends with a null pointer, as posix_spawn requires.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up its write end, so if the program dies early fgets sees the end of the
    // output instead of blocking forever.
    close(out[1]);
    FILE* lines = fdopen(out[0], "r");
    char buf[512];
    int port = 0;
    std::string cert;
    while (fgets(buf, sizeof buf, lines)) {
        std::string line(buf);
        if (line.rfind("port ", 0) == 0) port = std::stoi(line.substr(5));
        // Drops the 12-character prefix and the newline: "certificate /a.pem\n" has 19 characters,
        // and 19 - 13 leaves the 6 of "/a.pem".
        if (line.rfind("certificate ", 0) == 0) cert = line.substr(12, line.size() - 13);
        // The program keeps running with its output open, so the loop must stop at this line
        // rather than wait for the end of the output.
        if (line.rfind("admin-token-file", 0) == 0) break;
    }
    ASSERT_GT(port, 0);
    ZorGm::ZorGmTrackerUrl = "https://127.0.0.1:" + std::to_string(port) + "/tracker";
    ASSERT_TRUE(Engine::HttpClient::SetExtraCaFile(cert));
    StartClient();
    // EXPECT rather than ASSERT, so a failure still reaches the kill and waitpid below and leaves
    // no server running.
    EXPECT_TRUE(PumpUntil([] { return ZorGm::Status() == S::Initialized; }, 5));
    EXPECT_GT(ZorGm::PlayerId(), 100000);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    // Closes the pipe's read end as well, and only after the program has ended, so its last output
    // cannot hit a closed pipe.
    fclose(lines);
    // Holds only if the program handles SIGTERM and exits with 0; being ended by the signal itself
    // would make WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace ZorbetGM
