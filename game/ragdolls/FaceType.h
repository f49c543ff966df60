// FaceType: the four expressions of a stick figure's face.
#pragma once

#include <string>
#include <vector>

namespace Game::Scripts::Ragdolls {

enum class FaceType { Happy = 0, Nervous = 1, Scared = 2, Dead = 3 };

inline const std::vector<std::string>& FaceTypeNames() {
    static const std::vector<std::string> names{"Happy", "Nervous", "Scared", "Dead"};
    return names;
}

}  // namespace Game::Scripts::Ragdolls
