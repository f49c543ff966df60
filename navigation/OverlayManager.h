// OverlayManager: the topmost layer, one overlay at a time.
#pragma once

#include "navigation/ContentManagerBase.h"
#include "navigation/OverlayView.h"

namespace ZorbetNavigation {

class OverlayManager : public ContentManagerBase {
public:
    OverlayManager() : ContentManagerBase("ContentManagerBase") {}
    std::string TypeName() const override { return "OverlayManager"; }

    Engine::ObjectRef<Models::OverlayView> PreviousOverlayView;

    Models::OverlayView* ActiveOverlayView() const { return dynamic_cast<Models::OverlayView*>(ActiveView.Get()); }
    // Refuses while an overlay is active.
    Models::ContentBase* Open(const std::string& contentType);
    // Does not test for an active overlay.
    virtual Models::ContentBase* Open(std::shared_ptr<Models::OverlayParams> params);
    // Throws std::out_of_range for a type that is not defined.
    Models::OverlayView* GetOverlayView(const std::string& contentType);
    void CloseButtonClicked();
    void Close() override;
    void ContentClosed(bool isSuccess) override;
};

}  // namespace ZorbetNavigation
