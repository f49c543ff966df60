// ZorGmPlayerProgress: reports level starts and ends to the GM service. Made by the GM client's
// constructor, told whether unfinished records are kept across launches.
#pragma once

#include "foundation/ZorLog.h"

namespace ZorbetGM {

class ZorGmPlayerProgress {
public:
    explicit ZorGmPlayerProgress(bool persistentProgressEnabled)
        : _log("ZorGm", ZorbetLog::DebugLevels::Debug), _persistent(persistentProgressEnabled) {}

    bool PersistentProgressEnabled() const { return _persistent; }
    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    ZorbetLog::ZorLog _log;
    bool _persistent;
};

}  // namespace ZorbetGM
