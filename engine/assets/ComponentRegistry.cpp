/*
 * Keeps two process-wide tables, one for components and one for data assets, that map an
 * unqualified type name to a factory. Registration fills them, usually from static objects while
 * the program starts, and the create calls look a name up and run its factory, giving a new object
 * each time or null for an unknown name.
 */
#include "engine/assets/ComponentRegistry.h"

#include <map>

namespace Engine {

namespace {
struct Registry {
    std::map<std::string, ComponentRegistry::ComponentFactory> components;
    std::map<std::string, ComponentRegistry::AssetFactory> assets;
};
// Built on first use, so a registration running during static initialisation of another source
// file finds the tables ready whatever the initialisation order.
Registry& R() {
    static Registry r;
    return r;
}
}  // namespace

std::string ComponentRegistry::UnqualifiedName(std::string_view qualified) {
    auto pos = qualified.rfind("::");
    std::string_view name = pos == std::string_view::npos ? qualified : qualified.substr(pos + 2);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    return std::string(name);
}

void ComponentRegistry::RegisterComponent(std::string name, ComponentFactory factory) {
    // A second registration under the same name replaces the first.
    R().components[std::move(name)] = std::move(factory);
}

void ComponentRegistry::RegisterDataAsset(std::string name, AssetFactory factory) {
    R().assets[std::move(name)] = std::move(factory);
}

std::unique_ptr<Component> ComponentRegistry::CreateComponent(const std::string& name) {
    auto it = R().components.find(name);
    return it == R().components.end() ? nullptr : it->second();
}

std::shared_ptr<DataAsset> ComponentRegistry::CreateDataAsset(const std::string& name) {
    auto it = R().assets.find(name);
    return it == R().assets.end() ? nullptr : it->second();
}

bool ComponentRegistry::HasComponent(const std::string& name) { return R().components.count(name) > 0; }
bool ComponentRegistry::HasDataAsset(const std::string& name) { return R().assets.count(name) > 0; }

std::vector<std::string> ComponentRegistry::ComponentNames() {
    std::vector<std::string> out;
    for (auto& [n, f] : R().components) out.push_back(n);
    return out;
}

}  // namespace Engine
