/*
 * Implements the parts of a component that need its owner or its runtime type, and delivers
 * OnEnable and OnDisable in matched pairs when the switch changes.
 */
#include "engine/core/Component.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"

namespace Engine {

Component::~Component() = default;

Transform& Component::GetTransform() const { return _owner->GetTransform(); }

std::string& Component::NameRef() const { return const_cast<std::string&>(_owner->Name()); }

std::string Component::TypeName() const {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(*this).name(), nullptr, nullptr, &status), std::free);
    // Keeps the mangled name if demangling fails; otherwise "Engine::Transform" is cut to
    // "Transform" below.
    std::string full = status == 0 && demangled ? demangled.get() : typeid(*this).name();
    auto pos = full.rfind("::");
    return pos == std::string::npos ? full : full.substr(pos + 2);
}

bool Component::IsActiveAndEnabled() const {
    return _enabled && !IsDestroying() && _owner && _owner->ActiveInHierarchy();
}

void Component::SetEnabled(bool enabled) {
    if (_enabled == enabled) return;
    _enabled = enabled;
    World::NoteHierarchyChange();
    // Before Awake, or under an inactive owner, only the flag changes and no callback runs.
    if (!_awoken || IsDestroying() || !_owner->ActiveInHierarchy()) return;
    if (enabled && !_enabledCalled) {
        // Set before the callback, so an OnEnable that disables its own component still gets its
        // OnDisable.
        _enabledCalled = true;
        OnEnable();
    } else if (!enabled && _enabledCalled) {
        _enabledCalled = false;
        OnDisable();
    }
}

}  // namespace Engine
