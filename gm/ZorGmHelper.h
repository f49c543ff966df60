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

    // A number as the service reads it: the shortest plain decimal text (no exponent) that reads
    // back as the same float, with '.' whatever the locale. 1.1f gives "1.1", 1.2345678f
    // "1.2345678", 1e-5f "0.00001".
    static std::string FormatInvariant(float value);

    // Nearest integer, halves to even (2.5 gives 2, 3.5 gives 4).
    static int RoundHalfEven(double value);

    static const ZorbetLog::ZorLog& Log();
};

}  // namespace ZorbetGM
