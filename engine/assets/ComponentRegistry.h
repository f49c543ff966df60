// Registry of the component and data-asset types that asset files may name.
//
//   // in Foo.cpp
//   TW_REGISTER_COMPONENT(Game::Scripts::Foo);   // registered as "Foo"
//   TW_REGISTER_DATA_ASSET(Game::Scripts::RopeAmountVariable);
//
// A type registers under its unqualified class name, which is also what Component::TypeName()
// returns.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"

namespace Engine {

class DataAsset;

class ComponentRegistry {
public:
    using ComponentFactory = std::function<std::unique_ptr<Component>()>;
    using AssetFactory = std::function<std::shared_ptr<DataAsset>()>;

    // Names are unique per table: registering one again replaces its factory. Two classes with the
    // same name in different namespaces therefore share one entry, while a component and a data
    // asset may have the same name.
    static void RegisterComponent(std::string name, ComponentFactory factory);
    static void RegisterDataAsset(std::string name, AssetFactory factory);
    // Null when no such type is registered.
    static std::unique_ptr<Component> CreateComponent(const std::string& name);
    // Null for an unregistered name. Each call makes a separate object; sharing one per path is
    // not done here.
    static std::shared_ptr<DataAsset> CreateDataAsset(const std::string& name);
    static bool HasComponent(const std::string& name);
    static bool HasDataAsset(const std::string& name);
    // In alphabetical order, since the names are the keys of an ordered map.
    static std::vector<std::string> ComponentNames();

    // "A::B::Foo" -> "Foo".
    static std::string UnqualifiedName(std::string_view qualified);
};

// Registers T as a side effect of being constructed. T needs a default constructor, because the
// stored factory calls make_unique with no arguments.
template <typename T>
struct ComponentRegistration {
    explicit ComponentRegistration(const char* qualified) {
        ComponentRegistry::RegisterComponent(ComponentRegistry::UnqualifiedName(qualified),
                                             [] { return std::make_unique<T>(); });
    }
};

template <typename T>
struct DataAssetRegistration {
    explicit DataAssetRegistration(const char* qualified) {
        ComponentRegistry::RegisterDataAsset(ComponentRegistry::UnqualifiedName(qualified),
                                             [] { return std::make_shared<T>(); });
    }
};

}  // namespace Engine

// Two steps are needed: pasting with ## directly would join the literal text __COUNTER__, while
// the outer macro expands it to its number first.
#define TW_REGISTRY_CONCAT_(a, b) a##b
#define TW_REGISTRY_CONCAT(a, b) TW_REGISTRY_CONCAT_(a, b)
// The counter gives each object its own name, so one source file can register several types. #Type
// passes the name as written, and the constructor strips the namespaces from it.
#define TW_REGISTER_COMPONENT(Type)                                                        \
    static const ::Engine::ComponentRegistration<Type> TW_REGISTRY_CONCAT(tw_component_, \
                                                                          __COUNTER__)(#Type)
#define TW_REGISTER_DATA_ASSET(Type)                                                       \
    static const ::Engine::DataAssetRegistration<Type> TW_REGISTRY_CONCAT(tw_data_asset_, \
                                                                          __COUNTER__)(#Type)
