// Build information, fixed when the application is built (CMake's TW_BUILD_* cache variables);
// read by the debug options.
#pragma once

#include "game/flow/BuildInfo.h"

namespace Game::Scripts::Models {

struct BuildJobBuffer {
    static constexpr const char* ItemName = TW_BUILD_ITEM_NAME;
    static constexpr const char* BuildNumber = TW_BUILD_NUMBER;
    static constexpr const char* BuildParameters = TW_BUILD_PARAMETERS;
};

}  // namespace Game::Scripts::Models
