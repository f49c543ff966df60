// ZorGmControllerBase: the scene component that brings the GM client to life. It survives level
// changes, holds the game's GM credentials and local game settings, makes the GM client and its
// configuration, starts the GM initialization and declares the system GM-ready once the remote
// settings are available (delivered, or the stored copy while offline). It then starts the
// tracking-permission flow (ZorGmIDFAController), checks the minimum client version and forwards application pause, focus and quit, and the resolution
// changes of the live quality tuner, as static events.
//
// Credentials: the game id is a scene field ("gameId"); the secret key is never part of scene
// data. Both are taken at start from the GmSettings handed to UseGmSettings (the program does
// this before the scene loads), else from GmSettings::LoadDefault() (gm.json and the
// environment). A non-zero game id in the settings wins over the scene's; the settings' URL and
// extra CA file are applied (GmSettings::Apply) at the same moment.
//
//   ZorbetGM::ZorGmControllerBase::UseGmSettings(settings);   // before the first scene
//   ZorbetGM::ZorGmControllerBase::DoAfterInitialized([] { /* GM-ready */ });
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "foundation/SingletonBehaviour.h"
#include "foundation/ZorLog.h"
#include "gm/GameSettings.h"
#include "gm/GmSettings.h"
#include "gm/RemoteVariable.h"

namespace ZorbetGM {

class ZorGmControllerBase : public ZorbetUtils::SingletonBehaviour<ZorGmControllerBase> {
public:
    static constexpr const char* IsCustomBuildNumberUsageForcedKey = "IsCustomBuildNumberUsageForced";
    static constexpr const char* CustomBuildNumberKey = "CustomBuildNumber";

    ZorGmControllerBase();
    ~ZorGmControllerBase() override;

    // GM-ready: the remote settings provider has initialized. Setting a new value raises
    // Initialized.
    static bool IsInitialized();
    static void SetIsInitialized(bool value);
    static Engine::Event<>& Initialized();
    // Paused (true) or resumed (false); focus gained (true) or lost (false). Not raised during
    // the first physics step after creation.
    static Engine::Event<bool>& PauseStateChanged();
    static Engine::Event<bool>& FocusStateChanged();
    static Engine::Event<>& ApplicationQuit();
    // The running version is below the service's minimum client version.
    static Engine::Event<>& UpdateRequired();
    // The live quality tuner's level changed the screen resolution.
    static Engine::Event<int, int>& ResolutionChanged();

    static bool IsCustomBuildNumberUsageForced();
    static void SetIsCustomBuildNumberUsageForced(bool value);
    static float CustomBuildNumber();
    static void SetCustomBuildNumber(float value);

    // Runs `action` now when GM-ready, else once at the next Initialized.
    static void DoAfterInitialized(std::function<void()> action);
    // None while the GM client is not initialized; else whether the service's minimum client
    // version is above the running one.
    static std::optional<bool> IsUpdateRequired();

    // The credentials the controller takes at start (see the header comment).
    static void UseGmSettings(GmSettings settings);

    std::int32_t GameId() const { return _gameId; }
    void SetGameId(std::int32_t id) { _gameId = id; }
    // For callers that hold the key themselves (tests, tools); never logged or serialized.
    void SetSecretKey(std::string key) { _secretKey = std::move(key); }
    bool HasSecretKey() const { return !_secretKey.empty(); }
    ZorbetGM::GameSettings& LocalGameSettings() { return _gameSettings; }
    bool IsFirstFrame() const { return _firstFrame; }
    RemoteBool& IdfaAuthenticationOnInitialize() { return *_idfaAuthenticationOnInitialize; }
    const ZorbetLog::ZorLog& Log() const { return _log; }

    void Serialize(Engine::FieldVisitor& v) override;

    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool pauseStatus) override;
    void OnApplicationFocus(bool hasFocus) override;
    void OnApplicationQuit() override;
    virtual void OnQualitySettingsApplied(int qualitySetting);

    // Forgets the static state (GM-ready flag, settings handed over). Events
    // keep their subscribers. For tests.
    static void ResetForTests();

protected:
    void OnAwake() override;

private:
    void InitializeGm();
    void OnReady();

    std::int32_t _gameId = 0;
    std::string _secretKey;
    ZorbetGM::GameSettings _gameSettings;
    bool _firstFrame = true;
    std::unique_ptr<RemoteBool> _idfaAuthenticationOnInitialize;
    ZorbetLog::ZorLog _log;
    Engine::Subscription _qualitySubscription;
};

}  // namespace ZorbetGM
