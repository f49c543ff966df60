// ZorGmReporting: reports the player's attributes (A/B assignment, advertising id, attribution,
// push token) to the GM service. Made by the GM client's constructor.
#pragma once

#include "foundation/ZorLog.h"

namespace ZorbetGM {

class ZorGmReporting {
public:
    ZorGmReporting() : _log("ZorGm", ZorbetLog::DebugLevels::Debug) {}
    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    ZorbetLog::ZorLog _log;
};

}  // namespace ZorbetGM
