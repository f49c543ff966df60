/*
 * Runs one showing of the permission screen from opening to decision. Open counts the showing,
 * subscribes to the permission status and both buttons, fills the texts and starts the glow. Allow
 * then leaves the screen up until the status event closes it, while Later closes it directly and
 * runs the controller's callback. Both paths lock the buttons and report before moving on, and
 * both end in Close, which drops the subscriptions and stops the glow.
 */
#include "game/screens/IDFAAuthorizationOverlay.h"

#include "bridges/ZorAnalyticsController.h"
#include "bridges/ZorGmAttributionController.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/ui/UiTweens.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmConfig.h"
#include "gm/ZorGmIDFAController.h"

namespace Game::ZorbetTemplates::UI::Common::Scripts::Views {

using ZorbetGM::ZorGmIDFAController;

namespace {
const char* BoolText(bool b) { return b ? "True" : "False"; }
}  // namespace

void IDFAAuthorizationOverlay::Serialize(Engine::FieldVisitor& v) {
    OverlayView::Serialize(v);
    v.Field("_headerText", _headerText);
    v.Field("_descriptionText", _descriptionText);
    v.Field("_laterButton", _laterButton);
    v.Field("_allowButton", _allowButton);
    v.Field("_glowImage", _glowImage);
}

// Called from Awake and again from Open, which dereferences both strings, so they exist even if
// Open comes first; the guards make repeat calls harmless. The glow's colour has to be stored
// before the first fade changes its alpha, and if the image is not set yet, the next call tries
// again.
void IDFAAuthorizationOverlay::MakeRemoteStrings() {
    if (!_headerString) _headerString = std::make_unique<ZorbetGM::RemoteString>(HeaderKey, HeaderDefault);
    if (!_descriptionString)
        _descriptionString = std::make_unique<ZorbetGM::RemoteString>(DescriptionKey, DescriptionDefault);
    if (!_glowColorKept && _glowImage) {
        _glowInitialColor = _glowImage->GetColor();
        _glowColorKept = true;
    }
}

void IDFAAuthorizationOverlay::Awake() { MakeRemoteStrings(); }

// The listeners capture this, and the status event belongs to the controller rather than to this
// overlay, so a subscription left behind could call into a destroyed object. The endless glow
// tween has to be killed for the same reason: it works on an image that may be going away.
void IDFAAuthorizationOverlay::OnDestroy() {
    _statusChanged.Reset();
    _laterClick.Reset();
    _allowClick.Reset();
    _glowTween.Kill();
}

int IDFAAuthorizationOverlay::TotalShowCount() {
    return Engine::PreferencesStore::Main().GetInt(AttOverlayTotalShowCountKey, 0);
}

void IDFAAuthorizationOverlay::Open(std::shared_ptr<ZorbetNavigation::Models::OverlayParams> params) {
    MakeRemoteStrings();
    // The cast gives null both for null params and for params of another type. The substitute made
    // below keeps _params usable for the decision handlers, while the base Open still receives the
    // original pointer.
    _params = std::dynamic_pointer_cast<Models::IDFAAuthorizationOverlayParams>(params);
    if (!_params) {
        // Opened by content type alone: neither at start nor the first request.
        _log.Warning("Opened without IDFAAuthorizationOverlayParams; AtStart and IsInitial read False");
        _params = std::make_shared<Models::IDFAAuthorizationOverlayParams>(
            false, false, params ? params->ContentType : std::string(ContentType), false, true, true);
    }
    // Stored before any decision can be made, so a report includes the showing it belongs to: the
    // first opening turns 0 into 1 and is reported as 1.
    Engine::PreferencesStore::Main().SetInt(AttOverlayTotalShowCountKey, TotalShowCount() + 1);
    _statusChanged = ZorGmIDFAController::AuthorizationStatusChanged().Listen(
        [this](ZorbetGM::Models::IDFAAuthorizationStatus s) { OnAuthorizationStatusChanged(s); });
    OverlayView::Open(params);
    if (auto* later = _laterButton.Get()) _laterClick = later->OnClick().Listen([this] { LaterClicked(); });
    if (auto* allow = _allowButton.Get()) _allowClick = allow->OnClick().Listen([this] { AllowClicked(); });
    // A decision leaves both buttons disabled, so an overlay that is opened again needs them
    // switched back on.
    ToggleDecisionButtonSet(true);
    if (auto* header = _headerText.Get()) {
        header->SetRichTextEnabled(true);
        header->SetText(_headerString->Value());
    }
    if (auto* desc = _descriptionText.Get()) desc->SetText(_descriptionString->Value());
    _glowTween.Kill();
    if (auto* glow = _glowImage.Get())
        _glowTween = Engine::Tweens::Fade(*glow, 0.0f, GlowDuration).SetLoops(-1, Engine::LoopType::Yoyo);
}

// Killing the tween leaves the image at whatever alpha the fade had reached, so the stored colour
// is put back fully opaque. The next fade then starts from alpha 1 again.
void IDFAAuthorizationOverlay::StopGlow() {
    _glowTween.Kill();
    if (auto* glow = _glowImage.Get()) glow->SetColor(_glowInitialColor.WithAlpha(1.0f));
}

// The buttons are locked before the request, so a second tap cannot report or ask again while the
// platform's answer is pending. There is no Close here: the status event does that.
void IDFAAuthorizationOverlay::AllowClicked() {
    StopGlow();
    ToggleDecisionButtonSet(false);
    ReportDecision("Allow");
    const bool atStart = _params && _params->OpenedAtStart;
    const bool isInitial = _params && _params->IsInitial;
    ZorGmIDFAController::RequestAuthorization(atStart, isInitial);
}

void IDFAAuthorizationOverlay::LaterClicked() {
    ToggleDecisionButtonSet(false);
    ReportDecision("Later");
    // Closing comes before the callback, so whatever the callback starts next runs after this
    // screen has dropped its subscriptions.
    Close();
    ZorGmIDFAController::ExecuteCallback();
}

bool IDFAAuthorizationOverlay::InvokeUiCall(std::string_view method) {
    if (method == "AllowClicked") AllowClicked();
    else if (method == "LaterClicked") LaterClicked();
    else return false;
    return true;
}

// The status value is ignored: a grant and a refusal close the screen alike.
void IDFAAuthorizationOverlay::OnAuthorizationStatusChanged(ZorbetGM::Models::IDFAAuthorizationStatus) { Close(); }

void IDFAAuthorizationOverlay::Close() {
    // Subscriptions go first, so neither a tap nor a status change can act on a screen that is
    // already closing.
    _statusChanged.Reset();
    _laterClick.Reset();
    _allowClick.Reset();
    OverlayView::Close();
    StopGlow();
}

void IDFAAuthorizationOverlay::ToggleDecisionButtonSet(bool isEnabled) {
    if (auto* later = _laterButton.Get()) later->SetInteractable(isEnabled);
    if (auto* allow = _allowButton.Get()) allow->SetInteractable(isEnabled);
}

// The work may be deferred until the GM client is ready, when this overlay may no longer exist.
// The lambda therefore holds copies of the log, the decision and both flags, and does not capture
// this.
void IDFAAuthorizationOverlay::ReportDecision(const std::string& decision) {
    const bool atStart = _params && _params->OpenedAtStart;
    const bool isInitial = _params && _params->IsInitial;
    ZorbetLog::ZorLog log = _log;
    ZorbetGM::ZorGm::DoAfterInitialized([log, decision, atStart, isInitial] {
        auto* config = ZorbetGM::ZorGm::Config();
        // Without a config both test values are reported as 0.
        const int abTestId = config ? config->AbTestId() : 0;
        const int abTestGroup = config ? config->AbTestGroup() : 0;
        // Read when the lambda runs, not at the click, so a delayed report carries the count
        // stored by then.
        const int count = TotalShowCount();
        const std::string summary = "ATTCustomOverlay event Reported!\nAbTestId: " + std::to_string(abTestId) +
                                    "\nAbTestGroup: " + std::to_string(abTestGroup) + "\nResult: " + decision +
                                    "\nAtStart: " + BoolText(atStart) + "\nIsInitial: " + BoolText(isInitial) +
                                    "\nShowCount: " + std::to_string(count);
        log.Debug(summary);
        ZorbetAnalytics::ZorAnalyticsController::Report(
            "ATTCustomOverlay", std::nullopt,
            ZorbetAnalytics::Parameters{{"AbTestId", abTestId},
                                        {"AbTestGroup", abTestGroup},
                                        {"Result", decision},
                                        {"AtStart", std::string(BoolText(atStart))},
                                        {"IsInitial", std::string(BoolText(isInitial))},
                                        {"Count", count}});
        log.Debug(std::string(ZorbetGM::ZorGmAttributionController::BridgeName) + " - " + summary);
        ZorbetGM::ZorGmAttributionController::Report(
            "ATTCustomOverlay", Engine::Sdk::AttributionSdk::EventValues{{"AbTestId", std::to_string(abTestId)},
                                                                          {"AbTestGroup", std::to_string(abTestGroup)},
                                                                          {"Result", decision},
                                                                          {"AtStart", BoolText(atStart)},
                                                                          {"IsInitial", BoolText(isInitial)},
                                                                          {"Count", std::to_string(count)}});
    });
}

}  // namespace Game::ZorbetTemplates::UI::Common::Scripts::Views

TW_REGISTER_COMPONENT(Game::ZorbetTemplates::UI::Common::Scripts::Views::IDFAAuthorizationOverlay);
