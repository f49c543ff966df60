/*
 * Turns a declared option into what the console shows and edits: its value as text, a
 * range-checked integer write, and a display name split from the member name. The accessors are
 * optional, so a missing getter reads as empty text and a missing setter makes the write do
 * nothing.
 */
#include "engine/sdk/DebugOptionContainer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace Engine::Sdk {

std::string OptionInfo::ValueText() const {
    switch (Kind) {
        case OptionKind::Label:
        case OptionKind::TextField:
            return GetText ? GetText() : std::string();
        case OptionKind::IntegerField:
            return GetInteger ? std::to_string(GetInteger()) : std::string();
        case OptionKind::Button:
            return {};
    }
    return {};
}

void OptionInfo::SetIntegerValue(std::int64_t value) const {
    if (Kind != OptionKind::IntegerField || !SetInteger) return;
    if (Range) {
        // Rounds the bounds inward to whole numbers: a range of 0.5 to 3.7 allows 1 to 3, so 9
        // becomes 3. A range holding no integer, such as 0.2 to 0.8, gives lo 1 and hi 0;
        // std::clamp is undefined for that, so the value then passes unclamped.
        const auto lo = static_cast<std::int64_t>(std::ceil(Range->Min));
        const auto hi = static_cast<std::int64_t>(std::floor(Range->Max));
        if (lo <= hi) value = std::clamp(value, lo, hi);
    }
    SetInteger(value);
}

std::string SplitMemberName(const std::string& member) {
    std::string out;
    auto upper = [](char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; };
    auto lower = [](char c) { return std::islower(static_cast<unsigned char>(c)) != 0; };
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < member.size(); ++i) {
        const char c = member[i];
        if (i > 0 && upper(c)) {
            const char prev = member[i - 1];
            const bool nextLower = i + 1 < member.size() && lower(member[i + 1]);
            // A word starts at a capital after a small letter or digit ("PlayerId"), and at the
            // last capital of a run that a small letter follows ("ABTest" -> "AB Test").
            if (lower(prev) || digit(prev) || (upper(prev) && nextLower)) out += ' ';
        }
        // An underscore counts as neither letter nor digit above, so "Max_Count" gets one space,
        // not two.
        out += c == '_' ? ' ' : c;
    }
    return out;
}

const std::vector<OptionInfo>& DebugOptionContainer::Options() {
    // Runs on every call and may rebuild the list, so references into an earlier result can
    // dangle.
    if (_refresh) _refresh(*this);
    return _options;
}

}  // namespace Engine::Sdk
