/*
 * Decides whether a service reply counts as a success and holds two number conversions that do not
 * depend on the locale. GetServerResult parses the reply, hands the object to the caller even when
 * the return code reports an error, and turns exceptions from parsing into a logged false. The
 * code is compared as text read by a strict integer parser, so it may arrive as a JSON number or
 * as a string.
 */
#include "gm/ZorGmHelper.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

namespace ZorbetGM {
namespace {

// Integer text the way the service's codes are read: optional white space, an optional sign,
// decimal digits, optional white space; within 32 bits.
bool TryParseInt32(const std::string& text, std::int32_t& out) {
    out = 0;
    std::size_t i = 0, n = text.size();
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (n > i && std::isspace(static_cast<unsigned char>(text[n - 1]))) --n;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Refuses empty text, white space alone and a sign with no digits after it.
    if (i == n) return false;
    std::int64_t value = 0;
    for (; i < n; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
        // Allows one more than the largest int32 because the sign is applied later: 2147483648 is
        // valid only as -2147483648. Stopping here also keeps the 64-bit value from overflowing on
        // long digit strings.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max() || value < std::numeric_limits<std::int32_t>::min()) return false;
    out = static_cast<std::int32_t>(value);
    return true;
}

}  // namespace

const ZorbetLog::ZorLog& ZorGmHelper::Log() {
    static const ZorbetLog::ZorLog log("ZorGmHelper", ZorbetLog::DebugLevels::Info);
    return log;
}

bool ZorGmHelper::GetServerResult(const std::string& response, std::optional<ZorbetUtils::JsonDict>& result) {
    try {
        result.reset();
        ZorbetUtils::JsonValue parsed = ZorbetUtils::Json::Deserialize(response);
        if (parsed.IsDict()) result = std::move(parsed.AsDict());
        std::int32_t code = -1;
        const ZorbetUtils::JsonValue* value = nullptr;
        if (result) {
            auto it = result->find("ServerReturnCode");
            if (it != result->end()) {
                value = &it->second;
                bool ok = TryParseInt32(value->ToText(), code);
                // Both tests are needed: the parser leaves 0 in code when it fails, so text such
                // as "abc" would otherwise pass as success.
                if (ok && code == 0) return true;
            }
        }
        std::string suffix = value ? " result[\"ServerReturnCode\"] = " + value->ToText() : std::string();
        Log().Error("Server Error! ServerReturnCode: " + std::to_string(code) + suffix);
        return false;
    } catch (const std::exception&) {
        Log().Error("Response CAN NOT be parsed: " + response);
        result.reset();
        return false;
    }
}

int ZorGmHelper::RoundHalfEven(double value) {
    double r = std::round(value);
    // An exact half is halved, rounded and doubled, which lands on the even neighbour: 2.5 becomes
    // 1.25, 1, then 2, and 3.5 becomes 1.75, 2, then 4. The result must fit an int, since the cast
    // below is undefined otherwise.
    if (std::fabs(value - std::trunc(value)) == 0.5) r = 2.0 * std::round(value / 2.0);
    return static_cast<int>(r);
}

std::string ZorGmHelper::FormatInvariant(float value) {
    // Fixed notation at the shortest length that round-trips: a float needs at most 39 integer
    // digits and 45 decimals.
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    // to_chars writes no terminating zero, so the end pointer sets the length.
    return std::string(buf, r.ptr);
}

}  // namespace ZorbetGM
