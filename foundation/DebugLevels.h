// DebugLevels: the severities of the levelled logger; higher means more severe. A logger's
// threshold drops every message below it.
#pragma once

#include <cstdint>

namespace ZorbetLog {

enum class DebugLevels : std::int32_t {
    None = 0,
    Debug = 5,
    Info = 10,
    Warning = 20,
    Exception = 30,
    Error = 40,
    Special = 50,
};

}  // namespace ZorbetLog
