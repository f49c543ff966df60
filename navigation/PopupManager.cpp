/*
 * Decides when a waiting popup may appear. Register and Restore put an entry on the wait list and
 * start the open routine, which waits for permission, ends if a popup is still active, lets the
 * panel's entry animations finish, and then takes one entry to open or restore. Closing a popup
 * starts the routine again, so the list drains one by one until it is empty and AllPopupsClosed is
 * raised. A blacklisted popup stops the routine until a panel opens. Code that adds to the list
 * must therefore also start the routine.
 */
#include "navigation/PopupManager.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Canvas.h"
#include "foundation/CoroutineController.h"
#include "navigation/Nav.h"
#include "navigation/IPanelAnimationsHandler.h"
#include "navigation/PanelManager.h"

namespace ZorbetNavigation {

using Models::ContentBase;
using Models::NavigationType;
using Models::PopupParams;
using ZorbetCoroutine::CoroutineController;

bool ListContainer::Contains(const std::string& s) const { return std::find(List.begin(), List.end(), s) != List.end(); }

void PopupManager::Serialize(Engine::FieldVisitor& v) {
    ContentManagerBase::Serialize(v);
    v.Field("_popupsWithTransparentBackground", _popupsWithTransparentBackground);
    v.Field("_panelBlackListDictionary", _panelBlackListDictionary);
    v.Field("_noDuplicateList", _noDuplicateList);
    v.Field("MainCamera", MainCamera);
    v.Field("UiCamera", UiCamera);
    v.Field("BlurMaterial", BlurMaterial);
}

void PopupManager::StartStep() {
    ContentManagerBase::StartStep();
    if (auto* canvas = GetComponent<Engine::Canvas>()) _parentOrder = canvas->SortingOrder();
}

void PopupManager::OnDestroy() {
    ContentManagerBase::OnDestroy();
    auto& tasks = CoroutineController::Coroutines();
    auto it = tasks.find(OpenTaskKey);
    // The entry under this key may belong to a task started elsewhere, so it is stopped only when
    // it is the one this manager started.
    if (_openTask && it != tasks.end() && it->second == _openTask) CoroutineController::StopCoroutine(OpenTaskKey);
}

// The list consulted is that of the panel active now, so the answer can change with the panel.
// With no active panel, or a panel without an entry, nothing is blacklisted.
bool PopupManager::IsBlacklistedType(const std::string& contentType) {
    auto* panels = Nav::Panel();
    Models::PanelView* panel = panels ? panels->ActivePanelView() : nullptr;
    if (!panel) return false;
    if (!_panelBlackListDictionary.ContainsKey(panel->ContentType)) return false;
    return _panelBlackListDictionary.At(panel->ContentType).Contains(contentType);
}

bool PopupManager::IsBlacklisted(const std::shared_ptr<PopupParams>& params) {
    if (!params) return false;
    return IsBlacklistedType(params->ContentType);
}

// ShouldOpenPopup is the master switch: when it is false, the result is false even for ForceShow.
// With it on, a ForceShow head passes before a blacklist is read; otherwise a blacklisted active
// popup or head blocks. Blocked() runs only if the caller asked for it; Register passes false
// because it just wants the answer.
bool PopupManager::ShouldOpen(bool shouldRegisterForPanelOpen) {
    bool allowed = ShouldOpenPopup;
    auto head = _waitStackQueue.PeekStack();
    bool blocked = false;
    if (allowed && head && head->Params && head->Params->ForceShow) return true;
    if (ActiveView && IsBlacklistedType(ActiveView->ContentType))
        blocked = true;
    else if (!head)
        return allowed;
    else if (IsBlacklisted(head->Params))
        blocked = true;
    else
        return allowed;

    if (blocked && shouldRegisterForPanelOpen) Blocked();
    return false;
}

void PopupManager::Blocked() {
    if (auto* panels = Nav::Panel()) {
        // The slot is made first so the handler can capture its own position and erase it later,
        // which needs a container whose iterators survive other insertions and removals.
        auto it = _panelOpenedSubs.emplace(_panelOpenedSubs.end());
        *it = panels->Opening.Listen([this, it](std::string) {
            // Unsubscribes itself; the handler object lives on until this call returns.
            _panelOpenedSubs.erase(it);
            StartOpenTask(false);
        });
    }
    auto& tasks = CoroutineController::Coroutines();
    auto found = tasks.find(OpenTaskKey);
    // The routine is ended rather than left polling; the listener above starts a new one.
    if (_openTask && found != tasks.end() && found->second == _openTask) CoroutineController::StopCoroutine(OpenTaskKey);
}

std::shared_ptr<ViewInfo> PopupManager::CreateOpenInfo(std::shared_ptr<PopupParams> params) {
    auto info = std::make_shared<ViewInfo>();
    info->Params = std::move(params);
    return info;
}

std::shared_ptr<ViewInfo> PopupManager::CreateRestoreInfo(const std::string& contentType, std::any restoreArgs) {
    auto info = std::make_shared<ViewInfo>();
    Models::PopupView* view = GetPopupView(contentType);
    // A view that was never opened has no record, and the null here is what makes Restore refuse.
    info->Params = view ? std::dynamic_pointer_cast<PopupParams>(view->Params()) : nullptr;
    info->RestoreArgs = std::move(restoreArgs);
    info->Restore = true;
    return info;
}

void PopupManager::Register(const std::string& contentType, NavigationType navigationType) {
    Register(std::make_shared<PopupParams>(contentType, navigationType));
}

void PopupManager::Register(std::shared_ptr<PopupParams> params) {
    if (!params) {
        _log.Error("Content Params could NOT be found!");
        return;
    }
    _log.Debug("REGISTER POPUP: " + params->ToString());
    auto entry = CreateOpenInfo(params);
    // Checks the popup on screen as well as the list, before IncomingPopupScreen is raised, so a
    // discarded popup is not announced.
    if (_noDuplicateList.Contains(params->ContentType) &&
        ((ActiveView && ActiveView->ContentType == params->ContentType) || ExistsInQueue(params->ContentType))) {
        _log.Error("Same content with type " + params->ContentType + " exists in queue. Discarding...");
        return;
    }
    IncomingPopupScreen.Raise();
    // A popup that cannot open now goes on the stack, even if it was registered as Queue. The
    // change is written to the caller's own record, which the entry shares. The entry is not
    // listed yet, so ShouldOpen judges what was waiting before it.
    if (IsBlacklisted(params) || !ShouldOpen(false)) params->NavigationType = NavigationType::Stack;
    if (params->NavigationType == NavigationType::Stack)
        _waitStackQueue.Push(entry);
    else
        _waitStackQueue.Enqueue(entry);
    StartOpenTask(false);
}

bool PopupManager::Restore(const std::string& contentType, std::any restoreArgs) {
    auto entry = CreateRestoreInfo(contentType, std::move(restoreArgs));
    if (!entry->Params) {
        _log.Error("ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!");
        return false;
    }
    _log.Debug("REGISTER POPUP FOR RESTORE: " + entry->Params->ToString());
    IncomingPopupScreen.Raise();
    // A restored popup is pushed whatever its record's NavigationType says.
    _waitStackQueue.Push(entry);
    StartOpenTask(false);
    return true;
}

void PopupManager::StartOpenTask(bool skipAnimations) {
    _openTask = CoroutineController::StartCoroutine(
        ZorbetCoroutine::RoutineKind(OpenRoutine(skipAnimations), "PopupManager", "OpenRoutine"), true);
}

Engine::Routine PopupManager::OpenRoutine(bool skipAnimations) {
    Engine::ObjectRef<PopupManager> self(this);
    while (true) {
        bool open = ShouldOpen(true);
        // While permission is merely off, the loop asks again each frame. The manager may be
        // destroyed during the wait, hence the test of self before a member is read.
        co_yield Engine::WaitForEndOfFrame();
        if (!self) co_return;
        if (open) break;
    }
    // The entry stays listed, and ContentClosed starts the routine again.
    if (ActiveView) co_return;
    if (!skipAnimations) {
        auto* panels = Nav::Panel();
        auto* handler = panels ? dynamic_cast<Models::IPanelAnimationsHandler*>(panels->ActivePanelView()) : nullptr;
        // The event restarts the routine with skipAnimations true, so this test is not repeated.
        if (handler && !handler->IsAnimationsFinished()) {
            _animationsFinishedSub = handler->AllAnimationsFinished().Listen([this](bool) {
                auto* pm = Nav::Panel();
                if (pm && dynamic_cast<Models::IPanelAnimationsHandler*>(pm->ActivePanelView())) {
                    _animationsFinishedSub.Reset();
                    StartOpenTask(true);
                }
            });
            co_return;
        }
    }
    // After the last popup closes, the routine started by ContentClosed ends here.
    if (!_waitStackQueue.Count()) {
        AllPopupsClosed.Raise();
        co_return;
    }
    auto entry = _waitStackQueue.Pop();
    if (entry->Restore)
        Restore(entry);
    else
        Open(entry->Params);
}

ContentBase* PopupManager::Open(const std::string& contentType, NavigationType navigationType) {
    return Open(std::make_shared<PopupParams>(contentType, navigationType));
}

ContentBase* PopupManager::Open(std::shared_ptr<PopupParams> params) {
    if (!Initialize(params)) return nullptr;
    params->SortingOrder = CurrentOrder();
    auto* popup = ActivePopupView();
    if (popup && popup->OpenPopup(params)) return ActivePopupView();
    return nullptr;
}

ContentBase* PopupManager::Restore(const std::shared_ptr<ViewInfo>& entry) {
    if (!Initialize(entry->Params)) return nullptr;
    entry->Params->SortingOrder = CurrentOrder();
    auto* popup = ActivePopupView();
    if (popup && popup->RestorePopup(entry->RestoreArgs)) return ActivePopupView();
    return nullptr;
}

void PopupManager::Close(const std::string& contentType) {
    // With no active popup this passes and still runs the base Close; with another type active
    // only a warning is logged.
    if (!ActiveView || ActiveView->ContentType == contentType)
        Close();
    else
        _log.Warning("Popup is NOT active: " + contentType);
}

void PopupManager::Close() {
    _log.Debug("Closing...");
    ContentManagerBase::Close();
    if (auto* popup = ActivePopupView()) {
        _log.Warning("Closing active view...", "Close");
        popup->ClosePopup();
    }
}

void PopupManager::CloseNow(const std::string& contentType) {
    if (!ActiveView || ActiveView->ContentType == contentType)
        CloseNow();
    else
        _log.Warning("Popup is NOT active: " + contentType);
}

void PopupManager::CloseNow() {
    _log.Debug("Closing Now!");
    ContentManagerBase::Close();
    if (auto* popup = ActivePopupView()) {
        _log.Warning("Closing active view Now!", "Close");
        popup->ClosePopupNow();
    }
}

void PopupManager::CloseButtonClicked() {
    if (auto* popup = ActivePopupView())
        popup->CloseButtonClicked();
    else
        _log.Error("ActivePopupView is NULL!");
}

Models::PopupView* PopupManager::GetPopupView(const std::string& contentType) {
    return dynamic_cast<Models::PopupView*>(Definitions().At(contentType).Get());
}

bool PopupManager::ExistsInQueue(const std::string& contentType) const {
    // Includes entries waiting to be restored; entries without a record are passed over.
    for (auto& entry : _waitStackQueue)
        if (entry && entry->Params && entry->Params->ContentType == contentType) return true;
    return false;
}

void PopupManager::ContentClosed(bool isSuccess) {
    ContentManagerBase::ContentClosed(isSuccess);
    Engine::ObjectRef<PopupManager> self(this);
    // The next popup waits until after a fixed update, and the reference is tested because the
    // manager may be gone by then.
    CoroutineController::DoAfterFixedUpdate([self] {
        if (auto* m = self.Get()) m->StartOpenTask(false);
    });
}

}  // namespace ZorbetNavigation

TW_REGISTER_COMPONENT(ZorbetNavigation::PopupManager);
