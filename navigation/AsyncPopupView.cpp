/*
 * Races a popup's content coroutine against a deadline coroutine and shows the popup only if the
 * content wins. OpenPopup starts both; OnContentFinished then stops the timer, closes the loading
 * overlay if one is up, and leads to ShowPopup. If the deadline comes first, WaitTimer calls
 * ClosePopup, which stops the content task instead. The _contentInitialized flag ties these paths
 * together: ShowPopup opens nothing while it is false.
 */
#include "navigation/AsyncPopupView.h"

#include "engine/core/World.h"
#include "engine/time/Time.h"
#include "foundation/CoroutineController.h"
#include "navigation/Nav.h"
#include "navigation/NavigationClock.h"
#include "navigation/OverlayManager.h"

namespace ZorbetNavigation::Models {

using ZorbetCoroutine::CoroutineController;
using ZorbetCoroutine::RoutineKind;

namespace {
// The same for every subclass, unlike ContentTaskKey, which starts with TypeName(). It must match
// the two names given to RoutineKind for the timer, joined together.
const char* const kWaitTimerKey = "AsyncPopupViewWaitTimer";
}

bool AsyncPopupView::OpenPopup(std::shared_ptr<Models::PopupParams> params) {
    _contentInitialized = false;
    _popupOpened = false;
    // A plain or null record leaves asyncParams null. A plain one is copied into an async record
    // with -1, no time limit; a null one fails the call before anything starts.
    auto asyncParams = std::dynamic_pointer_cast<AsyncPopupParams>(params);
    if (asyncParams)
        PopupParams = asyncParams;
    else
        PopupParams = params ? std::make_shared<AsyncPopupParams>(*params, -1) : nullptr;
    if (!PopupParams) return false;
    Initialize(PopupParams);

    // Overrides receive null here when the caller passed a plain record.
    if (!CheckRequiredConditions(asyncParams)) {
        Close();
        return false;
    }
    if (PopupParams->ShowLoadingOverlay)
        if (auto* overlays = Nav::Overlay())
            overlays->Open(std::make_shared<OverlayParams>(PopupParams->LoadingOverlayContentType, false, false, false));

    // WaitTimer reads this, so it is set before the timer starts. A limit of 3 gives now plus 3 *
    // TicksPerSecond ticks.
    _toBeClosedAt = PopupParams->WaitTimeInSeconds == -1
                        ? ZorbetUtils::DateTime::MaxValue()
                        : NavigationClock::UtcNow() + ZorbetUtils::TimeSpan(static_cast<std::int64_t>(
                                                          PopupParams->WaitTimeInSeconds) *
                                                      ZorbetUtils::DateTime::TicksPerSecond);

    _waitTimerTask = CoroutineController::StartCoroutine(RoutineKind(WaitTimer(), "AsyncPopupView", "WaitTimer"));
    Engine::ObjectRef<AsyncPopupView> self(this);
    _contentTask = CoroutineController::StartCoroutine(
        RoutineKind(InitializeContent(), TypeName(), "InitializeContent"), false, [self](bool isStopped) {
            if (auto* view = self.Get()) view->OnContentFinished(isStopped);
        });
    return true;
}

std::string AsyncPopupView::ContentTaskKey() const { return TypeName() + "InitializeContent"; }

void AsyncPopupView::StopTask(const std::string& key, const std::shared_ptr<ZorbetCoroutine::ZorCoroutine>& task) {
    // Only this popup's own task: another popup may hold the key by now.
    auto& tasks = CoroutineController::Coroutines();
    auto it = tasks.find(key);
    if (task && it != tasks.end() && it->second == task) CoroutineController::StopCoroutine(key);
}

void AsyncPopupView::OnContentFinished(bool isStopped) {
    if (isStopped) return;
    StopTask(kWaitTimerKey, _waitTimerTask);
    _contentInitialized = true;
    auto* overlays = Nav::Overlay();
    if (!PopupParams->ShowLoadingOverlay || !overlays || !overlays->ActiveView) {
        ShowPopup(PopupParams->LoadingOverlayContentType);
        return;
    }
    // Listening comes before Close(), or a Closed event raised during that call would be missed
    // and the popup never shown.
    _overlayClosed = overlays->Closed.Listen([this](std::string contentType) { ShowPopup(contentType); });
    overlays->Close();
}

void AsyncPopupView::ShowPopup(const std::string& contentType) {
    if (!PopupParams || contentType != PopupParams->LoadingOverlayContentType) return;
    _overlayClosed.Reset();
    // ClosePopup clears this flag, so an overlay that finishes closing afterwards cannot bring the
    // popup back.
    if (!_contentInitialized) return;
    Open(std::static_pointer_cast<Models::PopupParams>(PopupParams));
    SetCloseButtonVisibility(false);
    OpeningAnimation();
}

// Polls every 0.1 seconds, so the popup closes slightly after its deadline. The view may be
// destroyed between polls, so self is tested before any member is read.
Engine::Routine AsyncPopupView::WaitTimer() {
    Engine::ObjectRef<AsyncPopupView> self(this);
    while (true) {
        if (!self) co_return;
        if (_toBeClosedAt < NavigationClock::UtcNow()) break;
        co_yield Engine::WaitForSecondsRealtime(0.1);
    }
    _log.Info("Waiting timer has finished. Closing popup!");
    ClosePopup();
}

void AsyncPopupView::ClosePopup() {
    if (!_contentInitialized) {
        StopTask(ContentTaskKey(), _contentTask);
        StopTask(kWaitTimerKey, _waitTimerTask);
        if (auto* overlays = Nav::Overlay()) overlays->Close();
    }
    Close();
    _contentInitialized = false;
}

void AsyncPopupView::OnOpened() {
    PopupView::OnOpened();
    _popupOpened = true;
}

// Clicks that arrive before OnOpened has run are ignored.
void AsyncPopupView::CloseButtonClicked() {
    if (_popupOpened) PopupView::CloseButtonClicked();
}

bool AsyncPopupView::CheckRequiredConditions(std::shared_ptr<AsyncPopupParams>) { return true; }

// The default content is ready after a single yield; subclasses override this to do real waiting.
Engine::Routine AsyncPopupView::InitializeContent() { co_yield nullptr; }

void AsyncPopupView::OnDestroy() {
    // The tasks refer to this view: they end with it.
    StopTask(ContentTaskKey(), _contentTask);
    StopTask(kWaitTimerKey, _waitTimerTask);
}

}  // namespace ZorbetNavigation::Models
