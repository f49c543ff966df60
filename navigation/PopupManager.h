// PopupManager: popups wait in a list and open one after the other. A request registers the
// popup (Stack entries go to the front, Queue entries to the back); a keyed frame-driven task
// opens the front entry once no popup is active and nothing blocks it: the global switch
// ShouldOpenPopup, the active panel's blacklist, or a panel still playing its entry animations.
// ForceShow entries ignore the blacklists. A popup opened before can be restored.
//
// Scene configuration: "_popupsWithTransparentBackground": ["A"], "_noDuplicateList": { "List": ["A"] },
// "_panelBlackListDictionary": { "m_keys": ["GamePanel"], "m_values": [ { "List": ["A", "B"] } ] }.
#pragma once

#include <any>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "foundation/SerializableDictionary.h"
#include "foundation/ZorCoroutine.h"
#include "navigation/ContentManagerBase.h"
#include "navigation/StackQueue.h"
#include "navigation/PopupView.h"

namespace ZorbetNavigation {

struct ListContainer {
    ListContainer() = default;
    template <typename... S>
    explicit ListContainer(S... items) : List{std::string(items)...} {}
    std::vector<std::string> List;
    bool Contains(const std::string& s) const;
    void Serialize(Engine::FieldVisitor& v) { v.Field("List", List); }
    bool operator==(const ListContainer&) const = default;
};

using PanelBlackListDictionary = ZorbetUtils::SerializableDictionary<std::string, ListContainer>;

// An entry of the wait list; entries are equal only when they are the same object.
struct ViewInfo {
    std::shared_ptr<Models::PopupParams> Params;
    bool Restore = false;
    std::any RestoreArgs;
};

class PopupManager : public ContentManagerBase {
public:
    PopupManager() : ContentManagerBase("PopupManager") {}
    std::string TypeName() const override { return "PopupManager"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnDestroy() override;

    Engine::Event<> IncomingPopupScreen;
    Engine::Event<> AllPopupsClosed;
    bool ShouldOpenPopup = true;

    int CurrentOrder() const { return _parentOrder + 5; }
    bool IsQueueStackEmpty() const { return _waitStackQueue.Count() == 0; }
    Models::PopupView* ActivePopupView() const { return dynamic_cast<Models::PopupView*>(ActiveView.Get()); }
    const std::vector<std::string>& PopupsWithTransparentBackground() const { return _popupsWithTransparentBackground; }
    const Models::StackQueue<std::shared_ptr<ViewInfo>>& WaitList() const { return _waitStackQueue; }

    void Register(const std::string& contentType, Models::NavigationType navigationType = Models::NavigationType::Stack);
    void Register(std::shared_ptr<Models::PopupParams> popupToBeOpened);
    bool Restore(const std::string& contentType, std::any restoreArgs = {});
    Models::ContentBase* Open(const std::string& contentType,
                              Models::NavigationType navigationType = Models::NavigationType::Stack);
    Models::ContentBase* Open(std::shared_ptr<Models::PopupParams> params);
    void Close(const std::string& contentType);
    void Close() override;
    void CloseNow(const std::string& contentType);
    void CloseNow();
    void CloseButtonClicked();
    // Throws std::out_of_range for a type that is not defined.
    Models::PopupView* GetPopupView(const std::string& contentType);
    void EmptyQueue() { _waitStackQueue.Clear(); }
    bool ExistsInQueue(const std::string& contentType) const;
    bool IsBlacklisted(const std::shared_ptr<Models::PopupParams>& params);
    bool ShouldOpen(bool shouldRegisterForPanelOpen = false);

    void ContentClosed(bool isSuccess) override;

    static std::shared_ptr<ViewInfo> CreateOpenInfo(std::shared_ptr<Models::PopupParams> params);
    std::shared_ptr<ViewInfo> CreateRestoreInfo(const std::string& contentType, std::any restoreArgs);

    static constexpr const char* OpenTaskKey = "PopupManagerOpenRoutine";

protected:
    void StartStep() override;

private:
    Models::ContentBase* Restore(const std::shared_ptr<ViewInfo>& entry);
    bool IsBlacklistedType(const std::string& contentType);
    void StartOpenTask(bool skipAnimations);
    Engine::Routine OpenRoutine(bool skipAnimations);
    void Blocked();

    std::vector<std::string> _popupsWithTransparentBackground;
    PanelBlackListDictionary _panelBlackListDictionary;
    ListContainer _noDuplicateList;
    // Configuration only.
    Engine::ObjectRef<Engine::Component> MainCamera;
    Engine::ObjectRef<Engine::Component> UiCamera;
    std::string BlurMaterial;

    Models::StackQueue<std::shared_ptr<ViewInfo>> _waitStackQueue;
    std::shared_ptr<ZorbetCoroutine::ZorCoroutine> _openTask;
    int _parentOrder = 0;
    // One subscription to the panel manager's Opening per blocked evaluation.
    std::list<Engine::Subscription> _panelOpenedSubs;
    Engine::Subscription _animationsFinishedSub;
};

}  // namespace ZorbetNavigation
