/*
 * Brings the GM client up with the scene and passes application events on to static subscribers.
 * OnAwake builds the client and listens for quality changes, so it must run before Start, which
 * loads the settings, makes the config and starts the registration. IsInitialized here follows the
 * remote settings, not the player id in ZorGm; once it is true, OnReady starts the tracking
 * authorization and checks the minimum version. Pause and focus events that arrive during the
 * first frame are dropped.
 */
#include "gm/ZorGmControllerBase.h"

#include <cmath>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/SystemInfo.h"
#include "engine/render/Screen.h"
#include "foundation/CoroutineController.h"
#include "foundation/InternetConnectionController.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmController.h"
#include "gm/ZorGmHelper.h"
#include "gm/ZorGmIDFAController.h"
#include "gm/ZorRemoteSettingsProvider.h"

namespace ZorbetGM {
namespace {

// Shared by the whole process. ResetForTests replaces these values but leaves the subscribers of
// the static events in place.
struct Statics {
    bool isInitialized = false;
    std::optional<GmSettings> settings;
};

Statics& St() {
    static Statics s;
    return s;
}

}  // namespace

Engine::Event<>& ZorGmControllerBase::Initialized() {
    static Engine::Event<> e;
    return e;
}
Engine::Event<bool>& ZorGmControllerBase::PauseStateChanged() {
    static Engine::Event<bool> e;
    return e;
}
Engine::Event<bool>& ZorGmControllerBase::FocusStateChanged() {
    static Engine::Event<bool> e;
    return e;
}
Engine::Event<>& ZorGmControllerBase::ApplicationQuit() {
    static Engine::Event<> e;
    return e;
}
Engine::Event<>& ZorGmControllerBase::UpdateRequired() {
    static Engine::Event<> e;
    return e;
}
Engine::Event<int, int>& ZorGmControllerBase::ResolutionChanged() {
    static Engine::Event<int, int> e;
    return e;
}

bool ZorGmControllerBase::IsInitialized() { return St().isInitialized; }

void ZorGmControllerBase::SetIsInitialized(bool value) {
    // Only a change raises the event, and the value is stored first, so subscribers read the new
    // one.
    if (St().isInitialized == value) return;
    St().isInitialized = value;
    Initialized().Raise();
}

bool ZorGmControllerBase::IsCustomBuildNumberUsageForced() {
    return Engine::PreferencesStore::Main().GetInt(IsCustomBuildNumberUsageForcedKey, 0) == 1;
}
void ZorGmControllerBase::SetIsCustomBuildNumberUsageForced(bool value) {
    Engine::PreferencesStore::Main().SetInt(IsCustomBuildNumberUsageForcedKey, value ? 1 : 0);
}
float ZorGmControllerBase::CustomBuildNumber() {
    return Engine::PreferencesStore::Main().GetFloat(CustomBuildNumberKey, 0.0f);
}
void ZorGmControllerBase::SetCustomBuildNumber(float value) {
    Engine::PreferencesStore::Main().SetFloat(CustomBuildNumberKey, value);
}

// Takes effect only if called before Start, where InitializeGm reads these settings in place of
// the default ones.
void ZorGmControllerBase::UseGmSettings(GmSettings settings) { St().settings = std::move(settings); }

void ZorGmControllerBase::ResetForTests() { St() = Statics{}; }

void ZorGmControllerBase::DoAfterInitialized(std::function<void()> action) {
    if (IsInitialized()) {
        action();
        return;
    }
    auto token = std::make_shared<Engine::EventToken>();
    *token = Initialized().Subscribe([token, action = std::move(action)] {
        Initialized().Unsubscribe(*token);
        if (IsInitialized()) action();
    });
}

std::optional<bool> ZorGmControllerBase::IsUpdateRequired() {
    // None means that the question can't be answered yet, which callers must keep apart from
    // false.
    if (!ZorGm::IsInitialized() || !ZorGm::Config()) {
        ZorGm::Log().Error("Zorbet GM is not initialized yet!");
        return std::nullopt;
    }
    const float client = ZorGm::Config()->ClientVersion();
    const float minimum = ZorGm::GameSettings().MinClientVersion();
    ZorGm::Log().Debug("ClientVersion: " + ZorGmHelper::FormatInvariant(client));
    ZorGm::Log().Debug("MinClientVersion: " + ZorGmHelper::FormatInvariant(minimum));
    // A minimum of 1.3 against client 1.2 gives true; equal versions give false. An application
    // version that is not a plain decimal reads as 0, so any positive minimum then asks for an
    // update.
    return minimum > client;
}

ZorGmControllerBase::ZorGmControllerBase()
    : _idfaAuthenticationOnInitialize(std::make_unique<RemoteBool>("idfaAuthenticationOnInitialize", true)),
      _log("ZorGmControllerBase", ZorbetLog::DebugLevels::Debug) {}

ZorGmControllerBase::~ZorGmControllerBase() = default;

void ZorGmControllerBase::Serialize(Engine::FieldVisitor& v) {
    // The secret key is deliberately not a serialized field.
    v.Field("gameId", _gameId);
    v.Field("gameSettings", _gameSettings);
}

void ZorGmControllerBase::OnAwake() {
    Engine::World::DontDestroyOnLoad(&GetSceneObject());
    _firstFrame = true;
    _log = ZorbetLog::ZorLog(TypeName(), ZorbetLog::DebugLevels::Debug);

    // The callbacks below hold this reference and test it when they run, because the component may
    // be destroyed before then.
    Engine::ObjectRef<ZorGmControllerBase> self(this);
    ZorbetCoroutine::CoroutineController::DoAfterFixedUpdate([self] {
        if (auto* c = self.Get()) {
            c->_firstFrame = false;
            c->_log.Debug("First frame finished!");
        }
    });

    ZorbetUtils::InternetConnectionController::Initialize();
    // Server certificates: the HTTP client accepts a server only when the standard validation
    // (trusted chain, host name, validity period) reports no error, and has no way to turn that
    // off, so nothing needs installing here.

    // Desktop builds are development players: the store id is the package identifier.
    ZorGmGameSettings gameSettings;
    // Only these four values are set before the service answers; the other settings keep their
    // defaults until AcceptReply copies the server's.
    gameSettings.appStoreId = Engine::SystemInfo::PackageIdentifier();
    gameSettings.legacyMarketingEnabled = _gameSettings.LegacyMarketingEnabled;
    gameSettings.subscriptionEnabled = _gameSettings.SubscriptionEnabled;
    gameSettings.PersistentProgressEnabled = _gameSettings.PersistentProgressEnabled;
    // The local object can go at once, since its constructor fills ZorGm's static state. It must
    // come before the next statement, which needs LiveTune() to exist.
    ZorGm gm(gameSettings);

    _qualitySubscription = ZorGm::LiveTune()->QualitySettingsApplied().Listen(
        [self](int level) {
            if (auto* c = self.Get()) c->OnQualitySettingsApplied(level);
        });
}

void ZorGmControllerBase::Start() {
    // Runs before OnReady is queued. If the remote settings are ready within this call, OnReady
    // follows at once; otherwise it waits for the event.
    InitializeGm();
    DoAfterInitialized([self = Engine::ObjectRef<ZorGmControllerBase>(this)] {
        if (auto* c = self.Get()) c->OnReady();
    });
}

void ZorGmControllerBase::InitializeGm() {
    _log.Debug("Initializing");
    GmSettings settings = St().settings ? *St().settings : GmSettings::LoadDefault();
    // The service's URL and extra CA; settings that are not usable leave the client to fail
    // its attempts, so the game starts from the stored remote settings.
    settings.Apply();
    // An id of 0 or an empty key in the settings keeps the value the component already has. If the
    // id is 0 in both places, ZorGm::Initialize refuses to start.
    if (settings.gameId != 0) _gameId = settings.gameId;
    if (!settings.secretKey.empty()) _secretKey = settings.secretKey;
    auto config = std::make_shared<ZorGmConfig>(_gameId, _secretKey);
    // Registered before the attempt starts, so its completion can't be missed.
    ZorGm::RemoteSettings()->DoAfterInitialized([] { SetIsInitialized(true); });
    ZorGm::Initialize(config);
}

void ZorGmControllerBase::OnReady() {
    if (_idfaAuthenticationOnInitialize->Value())
        ZorGmIDFAController::TryToInitiateAuthorization(/*overrideInterval=*/true, /*atStart=*/true, nullptr);
    // The remote settings can be ready while ZorGm itself is not; the answer is then none and
    // counts as no update required.
    if (IsUpdateRequired().value_or(false)) {
        _log.Error("Min Client Version requirement does NOT satisfied!");
        UpdateRequired().Raise();
    }
}

void ZorGmControllerBase::OnApplicationPause(bool pauseStatus) {
    _log.Debug(std::string("OnApplicationPause: ") + (pauseStatus ? "True" : "False"));
    // The time is saved when the application pauses, not when it resumes. The config is tested
    // because it does not exist until Start has run.
    if (pauseStatus && !_firstFrame && ZorGm::Config()) ZorGm::Config()->SetLastActiveAt(ZorbetUtils::DateTime::UtcNow());
    if (_firstFrame) {
        _log.Debug("On first frame. Will not fire Pause event.");
        return;
    }
    PauseStateChanged().Raise(pauseStatus);
}

void ZorGmControllerBase::OnApplicationFocus(bool hasFocus) {
    _log.Debug(std::string("OnApplicationFocus: ") + (hasFocus ? "True" : "False"));
    if (_firstFrame) {
        _log.Debug("On first frame. Will not fire Focus event.");
        return;
    }
    FocusStateChanged().Raise(hasFocus);
}

void ZorGmControllerBase::OnApplicationQuit() {
    // Saved before the event, so subscribers already read the new date. Quitting before Start
    // finds no config and saves nothing.
    if (ZorGm::Config()) ZorGm::Config()->SetLastActiveAt(ZorbetUtils::DateTime::UtcNow());
    ApplicationQuit().Raise();
}

void ZorGmControllerBase::OnDestroy() { _qualitySubscription.Reset(); }

void ZorGmControllerBase::OnQualitySettingsApplied(int qualitySetting) {
    // Level 10 gives 18/18, the full size; level 1 gives 9/18, so 1920 x 1080 becomes 960 x 540.
    // Levels of -8 and below would give no positive size.
    const float m = static_cast<float>(qualitySetting + 8) / 18.0f;
    _log.Debug("QualitySetting: " + std::to_string(qualitySetting) + "Multiplier: " + ZorGmHelper::FormatInvariant(m), "ApplyQualitySettings");
    ZorGmLiveTune* tune = ZorGm::LiveTune();
    // Scaling starts from the initial size, not the current one, so that applying several levels
    // in a row does not compound. Without a tuner both values are 0 and the current screen size is
    // used.
    int initialWidth = tune ? tune->InitialWidth() : 0;
    int initialHeight = tune ? tune->InitialHeight() : 0;
    if (initialWidth <= 0 || initialHeight <= 0) {
        // The tuner has not recorded its starting size: the current one is it.
        initialWidth = Engine::Screen::PixelWidth();
        initialHeight = Engine::Screen::PixelHeight();
    }
    // Level 0 gives 8/18 of the initial size: 1920 x 1080 becomes 853 x 480, with 853.33 rounded
    // to 853.
    const int w = ZorGmHelper::RoundHalfEven(static_cast<double>(m) * initialWidth);
    const int h = ZorGmHelper::RoundHalfEven(static_cast<double>(m) * initialHeight);
    Engine::Screen::SetResolution(w, h, true);
    _log.Debug("Resolution is set. W: " + std::to_string(w) + ", H: " + std::to_string(h));
    if (w != initialWidth || h != initialHeight) {
        _log.Debug("Resolution is changed!");
        ResolutionChanged().Raise(w, h);
    }
}

}  // namespace ZorbetGM

// Registers the derived component, not the base, which is why its header is included above.
TW_REGISTER_COMPONENT(ZorbetGames::ZorGmController);
