// LoadingPanel: the page shown while the game starts up (see InGamePanel.h).
#pragma once

#include "navigation/PanelView.h"

namespace Game::Scripts::UI {

class LoadingPanel : public ZorbetNavigation::Models::PanelView {
public:
    std::string TypeName() const override { return "LoadingPanel"; }

    using PanelView::Open;
    void Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> params) override;
    void Close() override;
};

}  // namespace Game::Scripts::UI
