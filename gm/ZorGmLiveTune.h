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
    // The screen resolution when tuning started; the GM controller scales it by the level.
    int InitialWidth() const { return _initialWidth; }
    int InitialHeight() const { return _initialHeight; }
    void SetInitialResolution(int width, int height) {
        _initialWidth = width;
        _initialHeight = height;
    }
    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    ZorbetLog::ZorLog _log;
    Engine::Event<int> _qualitySettingsApplied;
    int _initialWidth = 0;
    int _initialHeight = 0;
};

}  // namespace ZorbetGM
