// NavigationDebugPage: the debug console's page of navigation contents ("Navigation"). It lists every content
// type the scene's panel, popup and overlay managers define, with which is active, and opens
// any of them with one button ("Open <type>": panels change, popups are registered to the queue
// as if the game asked, overlays open). Registered with the main console by an
// application-start hook; it reads the managers each time the console shows it.
#pragma once

#include <memory>

#include "engine/sdk/DebugOptionContainer.h"

namespace ZorbetNavigation {

class NavigationDebugPage {
public:
    static constexpr const char* Page = "Navigation";
    static constexpr const char* PanelsCategory = "Navigation: Panels";
    static constexpr const char* PopupsCategory = "Navigation: Popups";
    static constexpr const char* OverlaysCategory = "Navigation: Overlays";

    // The page's container (one per process).
    static const std::shared_ptr<Engine::Sdk::DebugOptionContainer>& Container();
    // Declares the members again from the managers of the loaded scene.
    static void Refresh(Engine::Sdk::DebugOptionContainer& page);
};

}  // namespace ZorbetNavigation
