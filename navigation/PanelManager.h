// PanelManager: full-screen pages, one at a time. ChangePanel closes the active panel within
// the call and opens the new one one physics-step length of real time later.
#pragma once

#include "navigation/ContentManagerBase.h"
#include "navigation/PanelView.h"

namespace ZorbetNavigation {

class PanelManager : public ContentManagerBase {
public:
    PanelManager() : ContentManagerBase("PanelManager") {}
    std::string TypeName() const override { return "PanelManager"; }

    Engine::ObjectRef<Models::PanelView> PreviousPanelView;

    Models::PanelView* ActivePanelView() const { return dynamic_cast<Models::PanelView*>(ActiveView.Get()); }
    Models::ContentBase* Open(const std::string& contentType);
    virtual Models::ContentBase* Open(std::shared_ptr<Models::PanelParams> params);
    void ChangePanel(const std::string& contentType);
    void ChangePanel(std::shared_ptr<Models::PanelParams> params);
    // Throws std::invalid_argument for a type that is not defined.
    Models::PanelView* GetPanelView(const std::string& contentType);
    void Close() override;
    void ContentClosed(bool isSuccess) override;
};

}  // namespace ZorbetNavigation
