/*
 * Builds a debug console page from whatever navigation managers the loaded scene has. A start hook
 * registers one container with the console, and that container's refresh callback wipes the page
 * and declares it again, one category per manager found. Labels and buttons keep function
 * pointers, not manager pointers, so each use looks the manager up through Nav again.
 */
#include "navigation/NavigationDebugPage.h"

#include "engine/core/World.h"
#include "engine/sdk/DebugConsole.h"
#include "navigation/Nav.h"

namespace ZorbetNavigation {

namespace {

using Engine::Sdk::CategoryAttribute;

std::string ActiveType(const ContentManagerBase* manager) {
    if (!manager || !manager->ActiveView) return "none";
    return manager->ActiveView->ContentType;
}

}  // namespace

TW_START_HOOK(NavigationDebugPageStartupHook) {
    Engine::Sdk::DebugConsole::Main().AddOptionContainer(NavigationDebugPage::Container(), NavigationDebugPage::Page);
}

const std::shared_ptr<Engine::Sdk::DebugOptionContainer>& NavigationDebugPage::Container() {
    static const std::shared_ptr<Engine::Sdk::DebugOptionContainer> page = [] {
        auto p = std::make_shared<Engine::Sdk::DebugOptionContainer>("Navigation");
        p->SetRefresh(&NavigationDebugPage::Refresh);
        return p;
    }();
    return page;
}

void NavigationDebugPage::Refresh(Engine::Sdk::DebugOptionContainer& page) {
    // Without this, a second refresh would declare the members again on top of the old ones.
    page.Clear();
    // One category a manager: which content is active, and a button per content type.
    auto declare = [&page](ContentManagerBase* (*manager)(), const char* category, const char* activeMember,
                           void (*open)(const std::string&)) {
        ContentManagerBase* m = manager();
        // A scene without this manager gets no category for it.
        if (!m) return;
        const CategoryAttribute inCategory{category};
        page.ReadOnly(activeMember, [manager] { return ActiveType(manager()); }, inCategory);
        // The button's handler copies the type name, as it runs after this loop has ended.
        for (const std::string& type : m->Definitions().Keys())
            page.Action("Open" + type, [open, type] { open(type); }, inCategory,
                        Engine::Sdk::DisplayNameAttribute{"Open " + type});
    };
    declare([]() -> ContentManagerBase* { return Nav::Panel(); }, PanelsCategory, "ActivePanel",
            [](const std::string& type) {
                if (auto* p = Nav::Panel()) p->ChangePanel(type);
            });
    declare([]() -> ContentManagerBase* { return Nav::Popup(); }, PopupsCategory, "ActivePopup",
            [](const std::string& type) {
                // Registering, unlike a direct Open, sends the popup through the wait list, so
                // blacklists and a popup already on screen hold it back.
                if (auto* p = Nav::Popup()) p->Register(std::make_shared<Models::PopupParams>(type));
            });
    declare([]() -> ContentManagerBase* { return Nav::Overlay(); }, OverlaysCategory, "ActiveOverlay",
            [](const std::string& type) {
                if (auto* o = Nav::Overlay()) o->Open(type);
            });
}

}  // namespace ZorbetNavigation
