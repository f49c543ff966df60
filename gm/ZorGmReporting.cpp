/*
 * Runs each player update as a coroutine that checks its preconditions, awaits one POST and then
 * records the outcome. Success sets a done-flag in the GM configuration, except for the A/B test,
 * which answers through its callback; failures of the other updates go through Retry, which calls
 * the public or internal entry point again. The coroutines and delayed callbacks carry a liveness
 * watch and must test it after a wait, before they touch a member, because the reporter may be
 * gone by then. The configuration is likewise looked up again after a wait.
 */
#include "gm/ZorGmReporting.h"

#include <sstream>

#include "engine/platform/HttpClient.h"
#include "foundation/CoroutineController.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmHelper.h"
#include "gm/ZorGmIDFAController.h"

namespace ZorbetGM {
namespace {

// Built on first use and shared by the whole process, so the attribution result outlives the
// reporter that fetched it.
ZorbetUtils::JsonDict& Parameters() {
    static ZorbetUtils::JsonDict parameters;
    return parameters;
}

std::shared_ptr<Engine::HttpRequest> Post(const char* endpoint, Engine::WebForm form) {
    auto request = Engine::HttpRequest::Post(ZorGm::ZorGmTrackerUrl + "/" + endpoint, std::move(form));
    request->SetChunkedTransfer(true);
    request->SetUseHttpContinue(false);
    request->SetTimeout(10);
    return request;
}

// Reads the player id at the moment of the call, so the routines build their form after the
// IsInitialized() check.
Engine::WebForm PlayerRequest() {
    Engine::WebForm form = ZorGm::CreateRequest();
    form.AddField("playerId", static_cast<long long>(ZorGm::PlayerId()));
    return form;
}

std::string Failure(const std::string& what, const Engine::HttpRequest& done) {
    std::ostringstream line;
    line << what << "\nresponseCode: " << done.ResponseCode() << "\nerror: " << done.Error() << "\ntext: " << done.Text();
    return line.str();
}

std::shared_ptr<ZorbetCoroutine::ZorCoroutine> Start(Engine::Routine routine, const char* name) {
    return ZorbetCoroutine::CoroutineController::StartCoroutine(
        ZorbetCoroutine::RoutineKind(std::move(routine), "ZorGmReporting", name));
}

}  // namespace

const ZorbetUtils::JsonDict& ZorGmReporting::AttributionParameters() { return Parameters(); }

ZorGmReporting::ZorGmReporting() : _log("ZorGm", ZorbetLog::DebugLevels::Debug) {
    _advertisingIdReceived = ZorGmConfig::AdvertisingIdReceived().Listen([this] { OnAdvertisingIdReceived(); });
    // Listens just while the player has not decided yet; a permission settled before this object
    // was made triggers no send from here.
    if (ZorGmIDFAController::IDFAAuthorizationStatus() == Models::IDFAAuthorizationStatus::NotDetermined) {
        _authorizationChanged =
            ZorGmIDFAController::AuthorizationStatusChanged().Listen([this](Models::IDFAAuthorizationStatus status) {
                // One-shot: the first status reported, granted or not, ends the subscription.
                _authorizationChanged.Reset();
                // Granted: the identifier goes out even if it was sent before.
                if (status == Models::IDFAAuthorizationStatus::Authorized) UpdateAdvertisingId(true);
            });
    }
    _sessionReporting = std::make_unique<ZorGmSessionReporting>();
}

ZorGmReporting::~ZorGmReporting() = default;

void ZorGmReporting::Retry(std::function<void()> action) {
    // The watch is copied into the callback because reading _alive through `this` would itself
    // touch a destroyed object.
    Engine::Liveness::Watch alive = _alive;
    ZorbetCoroutine::CoroutineController::DoAfterGivenTime(RetryInterval, [alive, action = std::move(action)] {
        if (alive.Alive()) action();
    });
}

// ----- attribution

void ZorGmReporting::UpdatePlayerAttribution() { Start(UpdatePlayerAttributionRoutine(_alive), "UpdatePlayerAttributionRoutine"); }

// The early exits schedule no retry, so after one of them a caller has to ask again. Only a
// request that was sent and failed is repeated.
Engine::Routine ZorGmReporting::UpdatePlayerAttributionRoutine(Engine::Liveness::Watch alive) {
    if (!ZorGm::IsInitialized()) {
        _log.Error("Zorbet GM is NOT initialized yet!", "UpdatePlayerAttributionRoutine");
        co_return;
    }
    ZorGmConfig* config = ZorGm::Config();
    const std::optional<std::string> conversionData = config->ConversionData();
    if (!conversionData || conversionData->empty()) {
        _log.Error("Conversion Data is EMPTY!");
        co_return;
    }
    if (config->IsAttributionUpdated()) {
        _log.Error("Player Attribution data is ALREADY updated!");
        co_return;
    }
    Engine::WebForm form = PlayerRequest();
    form.AddField("conversionData", *conversionData);
    auto request = Post("updatePlayerAppsFlyerAttributes", std::move(form));
    _log.Debug("Sending updatePlayerAppsFlyerAttributes request");
    auto done = co_await request;
    // The coroutine's own locals survive the wait, but _log and the other members do not if the
    // reporter was destroyed meanwhile.
    if (!alive.Alive()) co_return;

    std::optional<ZorbetUtils::JsonDict> result;
    // The reply is parsed only on HTTP 200, and `result` is read further down only when this is
    // true.
    const bool accepted = done->ResponseCode() == 200 && ZorGmHelper::GetServerResult(done->Text(), result);
    // Reference values that are present must be text; a reply with any other kind is not used.
    std::string invalid;
    // All four values are checked before any is stored, so a bad reply changes nothing, and
    // AsString() below meets text alone. A missing key is fine. If refSource is a number and
    // refCreative a list, `invalid` becomes "refSource, refCreative" and the update counts as
    // failed.
    if (accepted) {
        for (const char* key : {"refSource", "refCampaign", "refAdGroup", "refCreative"}) {
            auto it = result->find(key);
            if (it != result->end() && !it->second.IsString()) invalid += std::string(invalid.empty() ? "" : ", ") + key;
        }
    }
    if (!accepted || !invalid.empty()) {
        std::string what = "Player Attribution update FAILED!";
        if (!invalid.empty()) what += "\nnot text in the reply: " + invalid;
        _log.Error(Failure(what, *done));
        // Starts again from the top, so the checks are repeated and the conversion data is read
        // afresh.
        Retry([this] { UpdatePlayerAttribution(); });
        co_return;
    }
    Parameters() = *result;
    // The pointer taken before the wait may no longer hold, so it is fetched again. The
    // process-wide parameters are already set by then and stay available even without a
    // configuration.
    config = ZorGm::Config();
    if (!config) co_return;
    config->SetIsAttributionUpdated(true);
    // Pairs a reply key with its setter; a key absent from the reply leaves the stored value as it
    // was.
    auto store = [&](const char* key, void (ZorGmConfig::*set)(const std::optional<std::string>&)) {
        auto it = result->find(key);
        if (it != result->end()) (config->*set)(it->second.AsString());
    };
    store("refSource", &ZorGmConfig::SetRefSource);
    store("refCampaign", &ZorGmConfig::SetRefCampaign);
    store("refAdGroup", &ZorGmConfig::SetRefAdGroup);
    store("refCreative", &ZorGmConfig::SetRefCreative);
    _log.Debug("Player Attribution data is updated successfully:\nRefSource:" + config->RefSource().value_or("") +
               "\nRefCampaign:" + config->RefCampaign().value_or("") + "\nRefAdGroup:" +
               config->RefAdGroup().value_or("") + "\nRefCreative:" + config->RefCreative().value_or(""));
}

// ----- push token

void ZorGmReporting::UpdatePushToken(std::string pushToken, std::optional<std::string> pushServiceId) {
    _log.Debug("Token: " + pushToken + " PushServiceId: " + pushServiceId.value_or(""), "UpdatePushToken");
    Engine::Liveness::Watch alive = _alive;
    ZorGm::DoAfterInitialized([this, alive, pushToken = std::move(pushToken), pushServiceId = std::move(pushServiceId)] {
        if (!alive.Alive()) return;
        Start(UpdatePushTokenRoutine(_alive, pushToken, pushServiceId), "UpdatePushTokenRoutine");
    });
}

// The token and service id are taken by value because the coroutine outlives the callback that
// starts it; references could dangle after the wait.
Engine::Routine ZorGmReporting::UpdatePushTokenRoutine(Engine::Liveness::Watch alive, std::string pushToken,
                                                       std::optional<std::string> pushServiceId) {
    if (pushToken.empty()) {
        _log.Error("Push token can NOT be empty");
        co_return;
    }
    if (ZorGm::Config() && ZorGm::Config()->IsPushTokenSent()) {
        _log.Error("PushToken is ALREADY updated!", "UpdatePushTokenRoutine");
        co_return;
    }
    if (!ZorGm::IsInitialized() || !ZorGm::Config()) {
        _log.Error("Zorbet GM is NOT initialized yet!", "UpdatePushTokenRoutine");
        co_return;
    }
    Engine::WebForm form = PlayerRequest();
    form.AddField("pushToken", pushToken);
    auto request = Post("updatePlayerPushAttributes", std::move(form));
    _log.Debug("Token: " + pushToken, "UpdatePushTokenRoutine");
    auto done = co_await request;
    if (!alive.Alive()) co_return;
    std::optional<ZorbetUtils::JsonDict> result;
    if (done->ResponseCode() == 200 && ZorGmHelper::GetServerResult(done->Text(), result)) {
        _log.Debug("Push Token is updated successfully");
        if (ZorGm::Config()) ZorGm::Config()->SetIsPushTokenSent(true);
        co_return;
    }
    _log.Error(Failure("Push Attributes Update FAILED!", *done));
    // Goes back through UpdatePushToken, not straight to the routine, so the new attempt waits for
    // initialization again.
    Retry([this, pushToken, pushServiceId] { UpdatePushToken(pushToken, pushServiceId); });
}

// ----- A/B test

void ZorGmReporting::UpdateAbTestAttributes(int abTestId, int abTestGroup, std::function<void(bool)> callback) {
    Start(UpdateAbTestAttributesCoroutine(_alive, abTestId, abTestGroup, std::move(callback)),
          "UpdateAbTestAttributesCoroutine");
}

Engine::Routine ZorGmReporting::UpdateAbTestAttributesCoroutine(Engine::Liveness::Watch alive, int abTestId,
                                                                int abTestGroup, std::function<void(bool)> callback) {
    if (!ZorGm::IsInitialized()) {
        _log.Error("Zorbet GM is NOT initialized yet!", "UpdateAbTestAttributesCoroutine");
        co_return;
    }
    Engine::WebForm form = PlayerRequest();
    form.AddField("abTestId", abTestId);
    form.AddField("abTestGroup", abTestGroup);
    auto request = Post("updatePlayerAbTestAttributes", std::move(form));
    _log.Debug("Sending updatePlayerAbTestAttributes request");
    auto done = co_await request;
    if (!alive.Alive()) co_return;
    // The status code alone decides; the reply text is not examined, and a failure is left to the
    // caller, with no retry.
    const bool ok = done->ResponseCode() == 200;
    if (ok) _log.Debug("AB Test Attributes is updated successfully");
    else _log.Error("AB Test update FAILED!");
    // An empty callback is allowed. If the reporter was destroyed during the request, the routine
    // has already ended and the callback is not called.
    if (callback) callback(ok);
}

// ----- advertising id

void ZorGmReporting::OnAdvertisingIdReceived() {
    Engine::Liveness::Watch alive = _alive;
    // The first-session check is put off until initialization is done. A missing configuration is
    // then treated like a later session: nothing is sent.
    ZorGmControllerBase::DoAfterInitialized([this, alive] {
        if (!alive.Alive()) return;
        const ZorGmConfig* config = ZorGm::Config();
        if (config && config->IsFirstSession()) UpdateAdvertisingId(false);
        else _log.Debug("Not First Session, Skip Advertiser Id Update");
    });
}

void ZorGmReporting::UpdateAdvertisingId(bool skip) {
    Start(ReportAdvertisingIdCoroutine(_alive, skip), "ReportAdvertisingIdCoroutine");
}

// `skip` bypasses the already-sent check and nothing else; the id and initialization checks still
// apply.
Engine::Routine ZorGmReporting::ReportAdvertisingIdCoroutine(Engine::Liveness::Watch alive, bool skip) {
    ZorGmConfig* config = ZorGm::Config();
    const std::optional<std::string> id = config ? config->AdvertisingId() : std::nullopt;
    // An unusable id ends the update quietly, without a retry. Passing this line also proves that
    // config is not null, since a null config yields no id; the flag check below relies on that.
    if (!id || id->empty() || *id == ZeroAdvertisingId) co_return;
    if (!ZorGm::IsInitialized()) {
        _log.Error("Zorbet GM is NOT initialized yet!", "ReportAdvertisingIdCoroutine");
        // Unlike the attribution and A/B test routines, this one queues itself to run again after
        // initialization, with the same `skip`.
        ZorGm::DoAfterInitialized([this, alive, skip] {
            if (alive.Alive()) UpdateAdvertisingId(skip);
        });
        co_return;
    }
    if (!skip && config->IsAdvertisingIdUpdated()) {
        _log.Info("Advertising Id is ALREADY Sent!");
        co_return;
    }
    Engine::WebForm form = PlayerRequest();
    form.AddField("advertiserId", *id);
    auto request = Post("updatePlayerAdvertiserId", std::move(form));
    _log.Debug("Sending updatePlayerAdvertiserId request");
    auto done = co_await request;
    if (!alive.Alive()) co_return;
    if (done->ResponseCode() == 200) {
        _log.Debug("Player Advertising Id is updated successfully");
        if (ZorGm::Config()) ZorGm::Config()->SetIsAdvertisingIdUpdated(true);
        co_return;
    }
    _log.Error("Player Advertising Id could NOT be updated! Retrying...");
    // `skip` is passed on so that a resend after a granted permission survives a failure: if the
    // flag was already set by an earlier send, a retry with false would stop at the already-sent
    // check.
    Retry([this, skip] { UpdateAdvertisingId(skip); });
}

}  // namespace ZorbetGM
