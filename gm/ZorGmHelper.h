// ZorGmHelper: judges every reply of the GM service (the envelope check).
#pragma once

#include <optional>
#include <string>

#include "foundation/Json.h"
#include "foundation/ZorLog.h"

namespace ZorbetGM {

class ZorGmHelper {
public:
    // Parses `response`; `result` gets the parsed object (none when it is not an object). True
    // when it holds "ServerReturnCode" whose text reads as the integer 0. Never throws.
    static bool GetServerResult(const std::string& response, std::optional<ZorbetUtils::JsonDict>& result);

    static const ZorbetLog::ZorLog& Log();
};

}  // namespace ZorbetGM
