// TutorialType: the gesture tutorials (there is no tutorial class for Swipe).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Game::Scripts::Utility::Tutorials {

enum class TutorialType : std::int32_t { Tap = 0, Drag = 1, Hold = 2, Swipe = 3 };

inline const std::vector<std::string>& TutorialTypeNames() {
    static const std::vector<std::string> names{"Tap", "Drag", "Hold", "Swipe"};
    return names;
}

inline std::string ToString(TutorialType type) {
    auto i = static_cast<std::size_t>(type);
    return i < TutorialTypeNames().size() ? TutorialTypeNames()[i] : std::to_string(static_cast<int>(type));
}

}  // namespace Game::Scripts::Utility::Tutorials
