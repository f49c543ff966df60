// AdUiController: the ad screens' controller. The game shows no ads, so its application-start
// hook has nothing to set up; the component marks where the ad screens' controller sits.
#pragma once

#include "engine/core/Component.h"

namespace Game::ZorbetTemplates::UI::Ad::Scripts::Controllers {

class AdUiController : public Engine::Component {
public:
    std::string TypeName() const override { return "AdUiController"; }
    // Runs once at application start; nothing to do without an ad layer.
    static void OnApplicationStart() {}
};

}  // namespace Game::ZorbetTemplates::UI::Ad::Scripts::Controllers
