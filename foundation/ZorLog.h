// ZorLog: the named, levelled logger every framework class owns. A message passes when its
// severity reaches the logger's threshold, becomes one line
//   "[Component] [Prefix]: text"
// and goes to the engine log on the channel of its severity (debug lines on the warning channel,
// tagged "[DEBUG] "), but only while the process-wide switch IsDebugModeOn is set (off at start).
// Logging never throws.
#pragma once

#include <string>
#include <string_view>

#include "foundation/DebugLevels.h"

namespace ZorbetLog {

class ZorLog {
public:
    // Shared by every logger; read on every message.
    static inline bool IsDebugModeOn = false;

    ZorLog(std::string componentName, DebugLevels debugLevel);
    // A null name is the same as an empty one: no bracketed name in the lines.
    ZorLog(const char* componentName, DebugLevels debugLevel);

    // The threshold of this logger.
    DebugLevels DebugLevel;

    // "[name] ", or "" when the name is empty.
    std::string ComponentName() const;
    void SetComponentName(std::string name) { _componentName = std::move(name); }

    void Debug(std::string_view log, std::string_view prefix = "") const { Write(DebugLevels::Debug, log, prefix); }
    void Info(std::string_view log, std::string_view prefix = "") const { Write(DebugLevels::Info, log, prefix); }
    void Warning(std::string_view log, std::string_view prefix = "") const { Write(DebugLevels::Warning, log, prefix); }
    void Error(std::string_view log, std::string_view prefix = "") const { Write(DebugLevels::Error, log, prefix); }

private:
    friend struct ZorLogTestAccess;
    void Write(DebugLevels severity, std::string_view log, std::string_view prefix) const;

    std::string _componentName;
};

}  // namespace ZorbetLog
