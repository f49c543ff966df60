// Build information, fixed when the application is built; read by the debug options.
#pragma once

namespace Game::Scripts::Models {

struct BuildJobBuffer {
    static constexpr const char* ItemName = "TumblewickAndroid";
    static constexpr const char* BuildNumber = "69";
    static constexpr const char* BuildParameters =
        "Is Debug Mode: false,Is Log Mode: false,Is Local Mode: false,Is App Bundle: True";
};

}  // namespace Game::Scripts::Models
