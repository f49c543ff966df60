// Project settings, fixed when the application is built (CMake's TW_BUNDLE_* cache variables);
// read by the debug options. The program hands BundleIdentifier to SystemInfo as the package
// identifier.
#pragma once

#include "game/flow/BuildInfo.h"

namespace Game::Scripts::Models {

struct ProjectSettingsBuffer {
    static constexpr const char* BundleIdentifier = TW_BUNDLE_IDENTIFIER;
    static constexpr const char* BundleVersion = TW_BUNDLE_VERSION;
    static constexpr const char* BundleVersionCode = TW_BUNDLE_VERSION_CODE;
};

}  // namespace Game::Scripts::Models
