#include "game/screens/KiloFormatter.h"

namespace Game::Scripts::Helpers {

namespace {

// Digits grouped by thousands ("1.234.567"); the separator is the full stop the coin texts use.
std::string Grouped(std::uint64_t magnitude, bool negative) {
    std::string digits = std::to_string(magnitude);
    std::string out;
    int lead = static_cast<int>(digits.size() % 3);
    if (lead == 0) lead = 3;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (static_cast<int>(i) - lead) % 3 == 0) out += '.';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

// magnitude / divisor cut to one decimal, without a trailing zero, followed by the suffix.
std::string Scaled(std::uint64_t magnitude, std::uint64_t divisor, const char* suffix) {
    std::uint64_t tenths = magnitude / (divisor / 10);
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) text += "." + std::to_string(tenths % 10);
    return text + suffix;
}

std::string Format(std::uint64_t magnitude, bool negative, bool allowTrillions) {
    if (magnitude >= 10000) {
        std::string text;
        if (allowTrillions && magnitude >= 1000000000000ULL) text = Scaled(magnitude, 1000000000000ULL, "T");
        else if (magnitude >= 1000000000ULL) text = Scaled(magnitude, 1000000000ULL, "B");
        else if (magnitude >= 1000000ULL) text = Scaled(magnitude, 1000000ULL, "M");
        else text = Scaled(magnitude, 1000ULL, "K");
        return negative ? "-" + text : text;
    }
    return Grouped(magnitude, negative);
}

// |n| without overflow, also for the most negative value.
template <typename T>
std::uint64_t Magnitude(T n) {
    return n < 0 ? static_cast<std::uint64_t>(-(static_cast<std::int64_t>(n) + 1)) + 1 : static_cast<std::uint64_t>(n);
}

}  // namespace

std::string KiloFormatter::KiloFormat(std::int32_t n) { return Format(Magnitude(n), n < 0, false); }

std::string KiloFormatter::KiloFormat(std::int64_t n) { return Format(Magnitude(n), n < 0, true); }

}  // namespace Game::Scripts::Helpers
