// InputType: how the input controller turns a drag position into an input direction.
#pragma once

#include <string>
#include <vector>

namespace Game::Scripts::Helpers {

enum class InputType { LocalJoystick = 0, ScreenSpace = 1, ScaledScreenSpace = 2 };

inline const std::vector<std::string>& InputTypeNames() {
    static const std::vector<std::string> names{"LocalJoystick", "ScreenSpace", "ScaledScreenSpace"};
    return names;
}

}  // namespace Game::Scripts::Helpers
