// Project settings, fixed when the application is built; read by the debug options.
#pragma once

namespace Game::Scripts::Models {

struct ProjectSettingsBuffer {
    static constexpr const char* BundleVersion = "1";
    static constexpr const char* BundleVersionCode = "2";
};

}  // namespace Game::Scripts::Models
