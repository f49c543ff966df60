// ZorGmLiveTune: the live quality tuner. Made by the GM client's constructor; raises
// QualitySettingsApplied with the quality level it applied.
#pragma once

#include "engine/core/Event.h"
#include "foundation/ZorLog.h"

namespace ZorbetGM {

class ZorGmLiveTune {
public:
    ZorGmLiveTune() : _log("ZorGmLiveTune", ZorbetLog::DebugLevels::Debug) {}

    Engine::Event<int>& QualitySettingsApplied() { return _qualitySettingsApplied; }
    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    ZorbetLog::ZorLog _log;
    Engine::Event<int> _qualitySettingsApplied;
};

}  // namespace ZorbetGM
