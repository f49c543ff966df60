/*
 * Opens, swaps and closes full-screen pages. Open refuses while a panel is active, so moving from
 * one page to another goes through ChangePanel, which hands CloseAndDo a callback that opens the
 * new record. Close runs the base step, then closes the view and reports it closed in the same
 * call, since panels have no closing tween to wait for.
 */
#include "navigation/PanelManager.h"

#include <stdexcept>

#include "engine/assets/ComponentRegistry.h"

namespace ZorbetNavigation {

using Models::ContentBase;
using Models::PanelParams;

ContentBase* PanelManager::Open(const std::string& contentType) { return Open(std::make_shared<PanelParams>(contentType)); }

ContentBase* PanelManager::Open(std::shared_ptr<PanelParams> params) {
    if (ActiveView) {
        _log.Error(ActiveView->ContentType + " is ALREADY opened. Close it or use ChangePanel");
        return nullptr;
    }
    _log.Debug("Opening Panel: " + (params ? params->ContentType : std::string()));
    if (!Initialize(params)) return nullptr;
    if (auto* panel = ActivePanelView()) panel->OpenPanel(params);
    return ActivePanelView();
}

void PanelManager::ChangePanel(const std::string& contentType) { ChangePanel(std::make_shared<PanelParams>(contentType)); }

void PanelManager::ChangePanel(std::shared_ptr<PanelParams> params) {
    if (!params) {
        _log.Error("Content Params could NOT be found!");
        return;
    }
    // Compares the type only: asking for the active panel with a different record does nothing,
    // and that record is dropped.
    if (ActiveView && ActiveView->ContentType == params->ContentType) return;
    _log.Debug("Changing Panel To: " + params->ContentType);
    // The callback can run after this manager is gone, so it holds a reference it can test instead
    // of a raw this.
    Engine::ObjectRef<PanelManager> self(this);
    CloseAndDo([self, params] {
        if (auto* m = self.Get()) m->Open(params);
    });
}

Models::PanelView* PanelManager::GetPanelView(const std::string& contentType) {
    auto& defs = Definitions();
    if (!defs.ContainsKey(contentType))
        throw std::invalid_argument("Content type " + contentType + " is not defined as a panel!");
    return dynamic_cast<Models::PanelView*>(defs.At(contentType).Get());
}

void PanelManager::Close() {
    ContentManagerBase::Close();
    if (auto* panel = ActivePanelView()) {
        _log.Debug("Closing Panel: " + panel->ContentType);
        panel->Close();
        panel->OnClosed();
    }
}

void PanelManager::ContentClosed(bool isSuccess) {
    if (auto* panel = ActivePanelView()) {
        // Recorded before the base call, while the closing panel is still the active view.
        PreviousPanelView.Reset(panel);
        _log.Debug("Panel Closed: " + panel->ContentType);
    }
    ContentManagerBase::ContentClosed(isSuccess);
}

}  // namespace ZorbetNavigation

TW_REGISTER_COMPONENT(ZorbetNavigation::PanelManager);
