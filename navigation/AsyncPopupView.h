// AsyncPopupView: a popup whose content is prepared before it is shown (data to load, a service
// to wait for), behind a loading overlay. OpenPopup starts two keyed tasks: the content task
// (InitializeContent) and a wait timer; the popup becomes visible only once the content is
// ready and the loading overlay has closed. When the record's time limit passes first, the popup
// closes itself without ever having been visible.
#pragma once

#include <memory>

#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "foundation/DateTimeExtensions.h"
#include "foundation/ZorCoroutine.h"
#include "foundation/ZorLog.h"
#include "navigation/PopupView.h"

namespace ZorbetNavigation::Models {

class AsyncPopupView : public PopupView {
public:
    bool OpenPopup(std::shared_ptr<Models::PopupParams> params) override;
    void ClosePopup() override;
    void OnOpened() override;
    void CloseButtonClicked() override;
    void OnDestroy() override;

    virtual bool CheckRequiredConditions(std::shared_ptr<AsyncPopupParams> params);
    virtual Engine::Routine InitializeContent();

    bool ContentInitialized() const { return _contentInitialized; }
    bool PopupOpened() const { return _popupOpened; }

protected:
    AsyncPopupView() = default;
    std::shared_ptr<AsyncPopupParams> PopupParams;

private:
    Engine::Routine WaitTimer();
    void OnContentFinished(bool isStopped);
    void ShowPopup(const std::string& contentType);
    std::string ContentTaskKey() const;
    static void StopTask(const std::string& key, const std::shared_ptr<ZorbetCoroutine::ZorCoroutine>& task);

    std::shared_ptr<ZorbetCoroutine::ZorCoroutine> _contentTask;
    std::shared_ptr<ZorbetCoroutine::ZorCoroutine> _waitTimerTask;
    bool _contentInitialized = false;
    bool _popupOpened = false;
    ZorbetUtils::DateTime _toBeClosedAt;
    Engine::Subscription _overlayClosed;
    ZorbetLog::ZorLog _log{"AsyncPopupView", ZorbetLog::DebugLevels::Info};
};

}  // namespace ZorbetNavigation::Models
