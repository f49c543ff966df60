// Shared fixture of the GM client tests: a fresh preferences store, a fake reachability, the
// local GM service in-process on loopback, and helpers to run frames until something holds.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/devserver/GmDevServer.h"
#include "engine/platform/HttpClient.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/Reachability.h"
#include "engine/platform/SystemInfo.h"
#include "engine/time/Time.h"
#include "foundation/InternetConnectionController.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmSessionReporting.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace GmTest {

inline constexpr const char* kSecret = "fixture-secret-9c2e";
inline constexpr int kGameId = 77;

// The local service's configuration: the fixture's credentials plus `extra` (game settings,
// remote settings, ...).
inline DevServer::DevServerConfig ServerConfig(const nlohmann::json& extra = nlohmann::json::object()) {
    nlohmann::json j = {{"gameId", kGameId}, {"secretKey", kSecret}, {"gameSettings", {{"trackProgress", true}}}};
    for (auto it = extra.begin(); it != extra.end(); ++it) j[it.key()] = it.value();
    return DevServer::DevServerConfig::FromJson(j, "test");
}

// The timeouts the transfers reported in the captured log ("Operation timed out after N
// milliseconds ..."), in milliseconds: the timeout each request was given.
inline std::vector<long> TimeoutsLogged(const Engine::LogCapture& capture) {
    std::vector<long> out;
    for (const auto& e : capture.Entries()) {
        const std::string marker = "Operation timed out after ";
        const auto at = e.text.find(marker);
        if (at != std::string::npos) out.push_back(std::stol(e.text.substr(at + marker.size())));
    }
    return out;
}

class GmFixture : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::PreferencesStore::Main().Open(_dir.File("prefs"));
        Engine::Reachability::SetProvider([this] { return _reachability; });
        Engine::SystemInfo::SetAppVersion("1.10");
        ForgetProcessState();
    }
    void TearDown() override {
        Engine::HttpClient::WaitForTransfers(12);
        Frames(2);
        ForgetProcessState();
        ZorbetGM::ZorGmSessionReporting::UseClock(nullptr);
        if (_server) _server->Stop();
        Engine::HttpClient::SetExtraCaFile("");
        Engine::Reachability::SetProvider(nullptr);
        Engine::PreferencesStore::Main().Close();
        ZorbetLog::ZorLog::IsDebugModeOn = false;
        EngineTest::TearDown();
    }

    // What a process keeps only in memory: the GM client, the GM-ready flag, the watch.
    static void ForgetProcessState() {
        ZorbetGM::ZorGm::ResetForTests();
        ZorbetGM::ZorGmControllerBase::ResetForTests();
        ZorbetUtils::InternetConnectionController::ResetForTests();
    }

    // Ends the "process": transfers finish, the scene and every in-memory state go, and the
    // preferences store is read back from its file, as the next launch would.
    void Restart() {
        Engine::HttpClient::WaitForTransfers(12);
        Frames(1);
        ForgetProcessState();
        Engine::World::Reset();
        Engine::PreferencesStore::Main().Close();
        Engine::PreferencesStore::Main().Open(_dir.File("prefs"));
    }

    // `trust` false leaves the server's own certificate untrusted by the client.
    void StartServer(DevServer::DevServerConfig config = ServerConfig(), bool trust = true) {
        DevServer::GmDevServer::Options o;
        o.dataDir = _dir.File("server");
        o.config = std::move(config);
        _server = std::make_unique<DevServer::GmDevServer>(std::move(o));
        _server->Start();
        ZorbetGM::ZorGm::ZorGmTrackerUrl = _server->BaseUrl();
        if (trust) {
            ASSERT_TRUE(Engine::HttpClient::SetExtraCaFile(_server->CertificatePath()));
        }
    }

    // The GM client as the controller makes it, without the controller.
    void StartClient(bool persistentProgress = false) {
        ZorbetGM::ZorGmGameSettings local;
        local.PersistentProgressEnabled = persistentProgress;
        ZorbetGM::ZorGm gm(local);
        ZorbetUtils::InternetConnectionController::Initialize();
        ZorbetGM::ZorGm::Initialize(std::make_shared<ZorbetGM::ZorGmConfig>(kGameId, kSecret));
    }

    // Settings for a controller: the running server (or an unreachable URL) and the credentials.
    ZorbetGM::GmSettings Settings() const {
        ZorbetGM::GmSettings s;
        s.trackerUrl = _server ? _server->BaseUrl() : "https://127.0.0.1:9/tracker";
        s.gameId = kGameId;
        s.secretKey = kSecret;
        return s;
    }

    // Runs 20 ms frames until `done` holds or `seconds` of game time have passed, letting
    // transfers in flight finish between frames.
    bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
        for (double t = 0; t < seconds; t += 0.02) {
            if (done()) return true;
            if (Engine::HttpClient::ActiveTransfers() > 0) Engine::HttpClient::WaitForTransfers(0.05);
            Frames(1, 0.02);
        }
        return done();
    }
    bool PumpUntilInitialized() {
        return PumpUntil([] { return ZorbetGM::ZorGm::Status() == ZorbetGM::InitializationStatus::Initialized; });
    }

    std::vector<DevServer::ReceivedRequest> Requests(const std::string& endpoint) {
        std::vector<DevServer::ReceivedRequest> out;
        for (auto& r : _server->Received())
            if (r.endpoint == endpoint) out.push_back(std::move(r));
        return out;
    }
    static std::string Field(const DevServer::ReceivedRequest& r, const std::string& name) {
        for (const auto& [k, v] : r.fields)
            if (k == name) return v;
        return "(missing)";
    }

    TestSupport::TempDir _dir;
    std::unique_ptr<DevServer::GmDevServer> _server;
    Engine::NetworkReachability _reachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
};

}  // namespace GmTest
