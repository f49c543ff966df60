// Small text helpers shared by every layer.
#pragma once

#include <string>
#include <string_view>

namespace Engine {

// `text` without the spaces, tabs and line breaks at its start and end.
inline std::string Trim(std::string_view text) {
    constexpr std::string_view whitespace = " \t\r\n";
    const auto begin = text.find_first_not_of(whitespace);
    if (begin == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(whitespace);
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace Engine
