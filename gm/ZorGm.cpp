/*
 * Registers the installation with the service and keeps the answer in one process-wide State that
 * the static accessors read. Initialize stores the config and, once a connection is available,
 * starts InitializeRoutine, which posts the form and hands a 200 reply to AcceptReply. AcceptReply
 * checks the reply, stores its values and raises Initialized; a failed request or a refused reply
 * goes to OnInitializationFailed, which schedules another Initialize. A non-zero player id is what
 * counts as initialized, not the status. The constructor must run before Reporting, LiveTune or
 * PlayerProgress is used, since they are null until then.
 */
#include "gm/ZorGm.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "engine/platform/OpenUrl.h"
#include "engine/platform/SystemInfo.h"
#include "foundation/CoroutineController.h"
#include "foundation/DateTimeExtensions.h"
#include "foundation/InternetConnectionController.h"
#include "gm/ZorGmHelper.h"
#include "gm/ZorGmIDFAController.h"
#include "gm/ZorGmRemoteSettings.h"

namespace ZorbetGM {
namespace {


// ResetForTests assigns a fresh State over this one, so a new field is reset along with the others
// as long as it has a sensible default.
struct State {
    InitializationStatus status = InitializationStatus::NotStarted;
    // Stays true after the first failure until ResetForTests; it gives later attempts the retry
    // status and the longer timeout.
    bool failedOnce = false;
    std::int64_t playerId = 0;
    std::optional<GmParameters> parameters;
    ZorGmGameSettings gameSettings;
    // Shared, so that a running InitializeRoutine keeps its config alive when another Initialize
    // replaces it here.
    std::shared_ptr<ZorGmConfig> config;
    std::unique_ptr<ZorGmReporting> reporting;
    std::unique_ptr<ZorGmLiveTune> liveTune;
    std::unique_ptr<ZorGmPlayerProgress> playerProgress;
    std::unique_ptr<ZorRemoteSettingsProvider> remoteSettings;
    ZorbetUtils::TimeSpan difference{0};  // device UTC time minus server time
    DateTime serverTime{};
    std::vector<Engine::EventToken> waiting;  // DoAfterInitialized actions not run yet
};

State& S() {
    static State s;
    return s;
}


// A reply value read as a 32- or 64-bit integer: integers as they are, floats rounded, numeric
// text parsed. None for anything else.
std::optional<std::int64_t> ToInteger(const ZorbetUtils::JsonValue& v) {
    if (v.IsInteger()) return v.AsInteger();
    // llround takes halves away from zero, so 2.5 becomes 3. NaN and infinities have no integer
    // value and fall through to none.
    if (v.IsFloat() && std::isfinite(v.AsFloat())) return static_cast<std::int64_t>(std::llround(v.AsFloat()));
    if (v.IsString()) {
        const std::string& s = v.AsString();
        std::size_t used = 0;
        try {
            long long n = std::stoll(s, &used);
            // The whole text must be used up: "12" gives 12, while "12abc" stops after two
            // characters and gives none. Text that is not a number, or is too large for 64 bits,
            // makes stoll throw and ends as none too.
            if (used == s.size()) return n;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

std::optional<std::int32_t> ToInt32(const ZorbetUtils::JsonValue& v) {
    auto n = ToInteger(v);
    // The range is tested before the cast, so 3000000000 gives none instead of a wrapped value.
    if (!n || *n < std::numeric_limits<std::int32_t>::min() || *n > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*n);
}

}  // namespace

// Read anew by each attempt, so a change takes effect with the next request.
std::string ZorGm::ZorGmTrackerUrl;
std::int32_t ZorGm::SimulatePlatform = 0;

const ZorbetLog::ZorLog& ZorGm::Log() {
    static const ZorbetLog::ZorLog log("ZorGm", ZorbetLog::DebugLevels::Debug);
    return log;
}

// Lives outside State and is made on first use, so code can subscribe before the client is
// constructed. ResetForTests removes the tokens listed in waiting but does not clear the event
// itself.
Engine::Event<const GmParameters&, const ZorGmGameSettings&>& ZorGm::Initialized() {
    static Engine::Event<const GmParameters&, const ZorGmGameSettings&> e;
    return e;
}

Engine::Event<InitializationStatus>& ZorGm::StatusChanged() {
    static Engine::Event<InitializationStatus> e;
    return e;
}

// Fills the static state and leaves nothing in the object, which may therefore be a short-lived
// local. The progress flag is read from the stored settings because the parameter has been moved
// from by then.
ZorGm::ZorGm(ZorGmGameSettings gameSettings) {
    auto& s = S();
    s.gameSettings = std::move(gameSettings);
    s.reporting = std::make_unique<ZorGmReporting>();
    s.liveTune = std::make_unique<ZorGmLiveTune>();
    s.playerProgress = std::make_unique<ZorGmPlayerProgress>(s.gameSettings.PersistentProgressEnabled);
}

InitializationStatus ZorGm::Status() { return S().status; }

void ZorGm::SetStatus(InitializationStatus status) {
    // Setting the current status again raises nothing. A new one is stored before the event, so a
    // subscriber that calls Status() sees the same value it was passed.
    if (S().status == status) return;
    S().status = status;
    StatusChanged().Raise(status);
}

ZorGmConfig* ZorGm::Config() { return S().config.get(); }
std::shared_ptr<ZorGmConfig> ZorGm::SharedConfig() { return S().config; }
std::int64_t ZorGm::PlayerId() { return S().playerId; }
ZorGmGameSettings& ZorGm::GameSettings() { return S().gameSettings; }
ZorGmReporting* ZorGm::Reporting() { return S().reporting.get(); }
ZorGmLiveTune* ZorGm::LiveTune() { return S().liveTune.get(); }
ZorGmPlayerProgress* ZorGm::PlayerProgress() { return S().playerProgress.get(); }
ZorRemoteSettingsProvider* ZorGm::RemoteSettings() {
    if (!S().remoteSettings) S().remoteSettings = std::make_unique<ZorGmRemoteSettings>();
    return S().remoteSettings.get();
}
const std::optional<GmParameters>& ZorGm::Parameters() { return S().parameters; }

void ZorGm::ResetForTests() {
    State& s = S();
    // The parts go first, while the rest of the state they may read still stands.
    s.reporting.reset();
    s.playerProgress.reset();
    ZorGmIDFAController::ResetForTests();
    s.remoteSettings.reset();
    // Actions waiting for an initialization of the old state never run in the new one.
    for (Engine::EventToken token : s.waiting) Initialized().Unsubscribe(token);
    s = State{};
}

Engine::WebForm ZorGm::CreateRequest() {
    Engine::WebForm form;
    // Other GM calls can start from this envelope too. Without a config the key is sent empty and
    // the game id as 0.
    form.AddField("clientApiVersion", "1.2");
    form.AddField("secretKey", S().config ? S().config->SecretKey() : std::string());
    form.AddField("gameId", S().config ? S().config->GameId() : 0);
    return form;
}

void ZorGm::Initialize(std::shared_ptr<ZorGmConfig> config) {
    if (IsInitialized()) {
        Log().Error("Already initialized!", "Initialize");
        return;
    }
    // Stored before the check, so Config() returns this config even when the attempt is refused
    // for game id 0.
    S().config = std::move(config);
    if (!S().config || S().config->GameId() == 0) {
        Log().Error("Please change default gameId to a valid value!");
        return;
    }
    if (!ZorbetUtils::InternetConnectionController::HasConnection())
        SetStatus(InitializationStatus::WaitingToConnectInternet);
    // The action may run well after this call returns, so the routine takes the config from the
    // state at that time instead of capturing it here.
    ZorbetUtils::InternetConnectionController::DoAfterConnectionAvailable([] {
        Log().Debug("Initialization is started");
        SetStatus(InitializationStatus::Initializing);
        ZorbetCoroutine::CoroutineController::StartCoroutine(
            ZorbetCoroutine::RoutineKind(InitializeRoutine(), "ZorGm", "InitializeRoutine"));
    });
}

Engine::Routine ZorGm::InitializeRoutine() {
    // Tested again because another attempt may have succeeded between Initialize and the start of
    // this routine, for example during a wait for the connection.
    if (IsInitialized()) {
        Log().Error("Already initialized!", "InitializeRoutine");
        co_return;
    }
    // This copy holds the config across the co_await below, where the stored one may be replaced
    // or reset.
    std::shared_ptr<ZorGmConfig> config = S().config;
    if (!config) co_return;
    // The advertising-id wait applies to iOS only; this platform sends at once.

    const std::optional<std::string> advertisingId = config->AdvertisingId();
    // The secret key is left out on purpose: it must not reach the log.
    std::ostringstream summary;
    summary << "Initialize: " << '\n'
            << "GameId:" << config->GameId() << '\n'
            << "Platform:" << config->PlatformId() << '\n'
            << "DeviceId:" << config->DeviceId() << '\n'
            << "AdvertisingId:" << advertisingId.value_or("") << '\n'
            << "UserAge:" << config->UserAge() << '\n'
            << "Lang:" << config->Language() << '\n'
            << "DeviceModel:" << config->DeviceModel() << '\n'
            << "DeviceOs:" << config->DeviceOs();
    Log().Debug(summary.str());

    Engine::WebForm form = CreateRequest();
    form.AddField("platform", config->PlatformId());
    form.AddField("environment", static_cast<int>(config->Environment()));
    form.AddField("deviceId", config->DeviceId());
    form.AddField("userAge", config->UserAge());
    form.AddField("lang", config->Language());
    form.AddField("deviceModel", config->DeviceModel());
    form.AddField("deviceOs", config->DeviceOs());
    form.AddField("clientVersion", ZorGmHelper::FormatInvariant(config->ClientVersion()));
    // Remembered before the request is sent, because the platform may deliver an id while the
    // reply is awaited. AcceptReply then marks the id as updated only if this very request carried
    // one.
    const bool advertiserIdSent = advertisingId && !advertisingId->empty();
    if (advertiserIdSent) form.AddField("advertiserId", *advertisingId);

    auto request = Engine::HttpRequest::Post(ZorGmTrackerUrl + "/initialize", std::move(form));
    request->SetChunkedTransfer(false);
    request->SetUseHttpContinue(false);
    Log().Debug("Sending INITIALIZATION request to server: " + ZorGmTrackerUrl);
    // The first attempts use a timeout of 5. Once one has failed, the limit is 10 and the status
    // tells observers that this is a retry.
    if (S().failedOnce) {
        SetStatus(InitializationStatus::RetryingToSolveConnectionProblems);
        request->SetTimeout(10);
    } else {
        request->SetTimeout(5);
    }
    auto done = co_await request;
    Log().Debug("Received initialization response.");

    if (done->ResponseCode() == 200) {
        std::optional<GmParameters> result;
        bool accepted = ZorGmHelper::GetServerResult(done->Text(), result);
        // Kept even when the reply is refused below, so Parameters() shows the last 200 reply
        // whether it was usable or not.
        S().parameters = result;
        // The result is dereferenced only after GetServerResult has returned true. A 200 reply
        // that is refused here falls through to the same failure path as an HTTP error and is
        // retried.
        if (accepted && AcceptReply(*result, advertiserIdSent)) co_return;
    }
    std::ostringstream failed;
    failed << "Initialization FAILED!\nresponseCode: " << done->ResponseCode() << "\nerror: " << done->Error()
           << "\ntext: " << done->Text();
    Log().Error(failed.str());
    OnInitializationFailed();
}

// Works in two halves: first every needed value is read and checked, then the state is changed. A
// refused reply thus leaves the player id, settings, A/B assignment and server time as they were.
bool ZorGm::AcceptReply(const GmParameters& reply, bool advertiserIdSent) {
    auto field = [&](const char* key) -> const ZorbetUtils::JsonValue* {
        auto it = reply.find(key);
        return it == reply.end() ? nullptr : &it->second;
    };
    const auto* playerId = field("playerId");
    const auto* settingsText = field(GameSettingsKey);
    std::optional<std::int64_t> id = playerId ? ToInteger(*playerId) : std::nullopt;
    // These two fields are required; the A/B pair and the server time are optional, but refuse the
    // whole reply when present and unreadable.
    if (!id || !settingsText || !settingsText->IsString()) {
        Log().Error("The reply lacks a usable \"playerId\" or \"gameSettings\".", "InitializeRoutine");
        return false;
    }
    ZorGmGameSettings server;
    try {
        server = ZorGmGameSettings::FromJson(settingsText->AsString());
    } catch (const std::exception& e) {
        Log().Error(std::string("The reply's game settings can't be read: ") + e.what(), "InitializeRoutine");
        return false;
    }
    std::optional<std::int32_t> abTestId, abTestGroup;
    // The group is looked at only when a test id is present, and the two must both be integers: a
    // test id without its group refuses the reply.
    if (const auto* ab = field("abTestId")) {
        const auto* group = field("abTestGroup");
        abTestId = ToInt32(*ab);
        abTestGroup = group ? ToInt32(*group) : std::nullopt;
        if (!abTestId || !abTestGroup) {
            Log().Error("The reply's \"abTestId\" or \"abTestGroup\" is not an integer.", "InitializeRoutine");
            return false;
        }
    }
    std::optional<std::int64_t> serverTime;
    DateTime serverDate;
    if (const auto* st = field(ServerTimeKey)) {
        serverTime = ToInteger(*st);
        try {
            // A time stamp outside the range DateTime can hold throws; clearing the value sends it
            // to the same refusal as one that is not a number.
            if (serverTime) serverDate = ZorbetUtils::DateTimeExtensions::FromUnixTimestamp(*serverTime);
        } catch (const std::out_of_range&) {
            serverTime.reset();
        }
        if (!serverTime) {
            Log().Error("The reply's \"serverTime\" is not a usable time stamp.", "InitializeRoutine");
            return false;
        }
    }

    // Comes before SetServerTime, which logs ServerTimeNow(): that applies the time difference
    // only once the player id is non-zero.
    S().playerId = *id;
    ZorGmConfig* config = Config();
    if (abTestId) {
        config->SetAbTestId(*abTestId);
        config->SetAbTestGroup(*abTestGroup);
    }
    if (advertiserIdSent) config->SetIsAdvertisingIdUpdated(true);
    S().gameSettings.CopyFrom(server);
    if (serverTime) SetServerTime(serverDate);
    // Copies: a subscriber may start a new attempt that replaces the stored ones.
    const GmParameters parameters = reply;
    const ZorGmGameSettings settings = S().gameSettings;
    // Raised before the status changes, so a subscriber still reads the earlier status here,
    // although IsInitialized() already goes by the new player id.
    Initialized().Raise(parameters, settings);
    SetStatus(InitializationStatus::Initialized);
    Log().Debug("Initialization to GM server completed! PlayerId: " + std::to_string(S().playerId), "InitializeRoutine");
    return true;
}

void ZorGm::OnInitializationFailed() {
    S().failedOnce = true;
    // The config is read when the delay ends, so a retry uses whatever config is stored by then.
    // If another attempt has succeeded in the meantime, Initialize refuses this one.
    ZorbetCoroutine::CoroutineController::DoAfterGivenTime(RetryInterval, [] { Initialize(S().config); });
    SetStatus(InitializationStatus::Failed);
}

void ZorGm::SetServerTime(DateTime serverTime) {
    S().serverTime = serverTime;
    // Device time minus server time: a device at 12:00:30 and a server at 12:00:00 give 30
    // seconds, which ServerTimeNow subtracts from the device clock. The result follows that clock,
    // so changing it after this point shifts the server time as well.
    S().difference = DateTime::UtcNow() - serverTime;
    std::ostringstream line;
    line << "Server Time is set to " << ServerTimeNow().ToGeneralString() << " Time Difference is "
         << static_cast<double>(S().difference.count()) / DateTime::TicksPerSecond;
    Log().Info(line.str());
}

DateTime ZorGm::ServerTimeNow() {
    // Before initialization there is no difference to apply, and the device's own UTC time is
    // returned.
    if (!IsInitialized()) return DateTime::UtcNow();
    return DateTime::UtcNow() - S().difference;
}

void ZorGm::DoAfterInitialized(std::function<void(const GmParameters&, const ZorGmGameSettings&)> action) {
    // Once initialized, the action runs inside this call, before it returns; otherwise it waits
    // for the event and runs once.
    if (IsInitialized()) {
        action(S().parameters ? *S().parameters : GmParameters{}, S().gameSettings);
        return;
    }
    // The handler needs its own token to unsubscribe, but Subscribe returns it only after the
    // handler has been built. The shared holder is filled in afterwards and read when the event is
    // raised.
    auto token = std::make_shared<Engine::EventToken>();
    *token = Initialized().Subscribe([action = std::move(action), token](const GmParameters& p, const ZorGmGameSettings& g) {
        Initialized().Unsubscribe(*token);
        std::erase(S().waiting, *token);
        action(p, g);
    });
    // Listed so that ResetForTests can unsubscribe an action that has not run; the handler takes
    // its token off the list when it runs.
    S().waiting.push_back(*token);
}

void ZorGm::DoAfterInitialized(std::function<void()> action) {
    DoAfterInitialized([action = std::move(action)](const GmParameters&, const ZorGmGameSettings&) { action(); });
}

void ZorGm::OpenStorePage() {
    // Desktop builds open the app-store page of the game's store id.
    Engine::OpenUrl("https://apps.apple.com/app/id" + S().gameSettings.AppStoreId());
}

}  // namespace ZorbetGM
