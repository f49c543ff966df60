// PanelView: a full-screen page. Panels replace one another through the panel manager; the
// framework gives them no animation and never raises Opened for them (a panel that wants its
// manager's Opened calls OnOpened() itself when it is ready).
#pragma once

#include <functional>

#include "foundation/ZorLog.h"
#include "navigation/ContentBase.h"

namespace ZorbetNavigation::Models {

class PanelView : public ContentBase {
public:

    using ContentBase::Open;
    virtual void Open(std::shared_ptr<PanelParams> params);

    void OpenPanel(std::shared_ptr<PanelParams> params);
    // Close(), then OnClosed().
    void ClosePanel();
    const std::shared_ptr<PanelParams>& Parameters() const { return _panelParams; }
    std::shared_ptr<PanelParams> GetParameters() const {
        return _panelParams ? _panelParams->CreateShallowCopy() : nullptr;
    }

protected:
    std::shared_ptr<PanelParams> _panelParams;
    // Not invoked by the framework.
    std::function<void()> _openingTransition;
    std::function<void()> _closingTransition;
    ZorbetLog::ZorLog _log{"PanelView", ZorbetLog::DebugLevels::Info};
};

}  // namespace ZorbetNavigation::Models
