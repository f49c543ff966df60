// Calls bound in scene files: a UI event (a button's click) names a component of the same file
// and a method name. The component receives the call through IUiCallTarget.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace Engine {

class IUiCallTarget {
public:
    virtual ~IUiCallTarget() = default;
    // Runs the named method; false when the component has no such method.
    virtual bool InvokeUiCall(std::string_view method) = 0;
};

struct UiCall {
    ObjectRef<Component> target;
    std::string method;
    void Serialize(FieldVisitor& v) {
        v.Field("target", target);
        v.Field("method", method);
    }
};

// Runs every call in order; a call whose target is gone, does not take calls or lacks the
// method is skipped with a warning naming `owner` and the method.
void InvokeUiCalls(const std::vector<UiCall>& calls, std::string_view owner);

}  // namespace Engine
