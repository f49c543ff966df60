// ZorGm: the client of the maker's game-management service ("GM"). It registers the
// installation (the "initialize" call), keeps what the service answers (player id, A/B
// assignment, game settings, server time, the whole reply as the GM parameters) and says when
// it is ready. One client per process: all state is static; the constructor sets it up.
//
//   ZorbetGM::ZorGm gm(localSettings);
//   ZorbetGM::ZorGm::Initialize(std::make_shared<ZorbetGM::ZorGmConfig>(gameId, secret));
//   ZorbetGM::ZorGm::DoAfterInitialized([] { ... });
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/platform/HttpClient.h"
#include "engine/time/Routine.h"
#include "foundation/Json.h"
#include "foundation/ZorLog.h"
#include "gm/InitializationStatus.h"
#include "gm/ZorGmConfig.h"
#include "gm/ZorGmGameSettings.h"
#include "gm/ZorGmLiveTune.h"
#include "gm/ZorGmPlayerProgress.h"
#include "gm/ZorGmReporting.h"

namespace ZorbetGM {

class ZorRemoteSettingsProvider;

using GmParameters = ZorbetUtils::JsonDict;

class ZorGm {
public:
    static constexpr double ClientApiVersion = 1.2;
    static constexpr float RetryInterval = 10.0f;
    static constexpr const char* GameSettingsKey = "gameSettings";
    static constexpr const char* ServerTimeKey = "serverTime";

    explicit ZorGm(ZorGmGameSettings gameSettings);

    // Starts the registration with the service (refused once initialized, and for game id 0).
    static void Initialize(std::shared_ptr<ZorGmConfig> config);
    // A new form holding the envelope: "clientApiVersion", "secretKey", "gameId".
    static Engine::WebForm CreateRequest();
    static void DoAfterInitialized(std::function<void(const GmParameters&, const ZorGmGameSettings&)> action);
    static void DoAfterInitialized(std::function<void()> action);
    static void OpenStorePage();

    static bool IsInitialized() { return PlayerId() != 0; }
    static InitializationStatus Status();
    static void SetStatus(InitializationStatus status);
    static DateTime ServerTimeNow();
    static ZorGmConfig* Config();
    static std::shared_ptr<ZorGmConfig> SharedConfig();
    static std::int64_t PlayerId();
    static ZorGmGameSettings& GameSettings();
    static ZorGmReporting* Reporting();
    static ZorGmLiveTune* LiveTune();
    static ZorGmPlayerProgress* PlayerProgress();
    // The remote settings, made as a ZorGmRemoteSettings on first use.
    static ZorRemoteSettingsProvider* RemoteSettings();
    // The parsed reply of the last initialization attempt that had HTTP status 200 (none before).
    static const std::optional<GmParameters>& Parameters();

    // Base URL of the service: an https URL whose path is "/tracker" (a deployment setting).
    static std::string ZorGmTrackerUrl;
    // The platform id reported on platforms other than iOS and Android.
    static std::int32_t SimulatePlatform;

    static Engine::Event<const GmParameters&, const ZorGmGameSettings&>& Initialized();
    static Engine::Event<InitializationStatus>& StatusChanged();
    static const ZorbetLog::ZorLog& Log();

    // Forgets everything (status, player id, parameters, config, server time, the remote
    // settings, the reporters and the tracking controller's in-memory state, with their
    // subscriptions). The client is
    // one per process; tests and tools that run several in a row call this between them.
    static void ResetForTests();

private:
    static Engine::Routine InitializeRoutine();
    static void OnInitializationFailed();
    static void SetServerTime(DateTime serverTime);
    static bool AcceptReply(const GmParameters& reply, bool advertiserIdSent);
};

}  // namespace ZorbetGM
