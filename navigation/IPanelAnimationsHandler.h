// IPanelAnimationsHandler: implemented by a panel that plays entry animations of its own, so
// that the popup manager holds queued popups back until they are finished.
#pragma once

#include "engine/core/Event.h"

namespace ZorbetNavigation::Models {

// A panel that plays entry animations of its own; queued popups wait until they are finished.
class IPanelAnimationsHandler {
public:
    virtual ~IPanelAnimationsHandler() = default;
    virtual Engine::Event<bool>& AllAnimationsFinished() = 0;
    virtual bool IsAnimationsFinished() = 0;
};

}  // namespace ZorbetNavigation::Models
