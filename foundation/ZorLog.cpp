/*
 * Each message passes three stages in Write: the logger's own threshold, the building of one text
 * line, then the shared switch and the choice of channel. A message below the threshold costs one
 * comparison.
 */
#include "foundation/ZorLog.h"

#include "engine/platform/Log.h"

namespace ZorbetLog {

ZorLog::ZorLog(std::string componentName, DebugLevels debugLevel)
    : DebugLevel(debugLevel), _componentName(std::move(componentName)) {}

ZorLog::ZorLog(const char* componentName, DebugLevels debugLevel)
    : DebugLevel(debugLevel), _componentName(componentName ? componentName : "") {}

std::string ZorLog::ComponentName() const {
    if (_componentName.empty()) return {};
    return "[" + _componentName + "] ";
}

void ZorLog::Write(DebugLevels severity, std::string_view log, std::string_view prefix) const {
    // Levels are compared by number, so the order of the enumerators decides what passes; a
    // severity equal to the threshold passes.
    if (static_cast<std::int32_t>(DebugLevel) > static_cast<std::int32_t>(severity)) return;
    std::string line = ComponentName();
    if (!prefix.empty()) {
        line += '[';
        line += prefix;
        line += ']';
    }
    // Component "Nav", prefix "Load" and text "done" give "[Nav] [Load]: done"; without a prefix
    // the result is "[Nav] : done".
    line += ": ";
    line += log;
    if (!IsDebugModeOn) return;
    try {
        switch (severity) {
            case DebugLevels::Debug: Engine::Log::Warning("[DEBUG] " + line); break;
            case DebugLevels::Info: Engine::Log::Info(line); break;
            case DebugLevels::Warning: Engine::Log::Warning(line); break;
            case DebugLevels::Exception: Engine::Log::Exception(line); break;
            case DebugLevels::Error:
            case DebugLevels::Special: Engine::Log::Error(line); break;
            default: break;
        }
    } catch (...) {
        // A failing sink must not reach the caller.
    }
}

}  // namespace ZorbetLog
