// NotifyPropertyChanged: the change-notification interface an option container's owner may
// offer, raised with the sender and the name of the property that changed.
#pragma once

#include <string>

#include "engine/core/Event.h"

namespace Engine::Sdk {

class NotifyPropertyChanged {
public:
    virtual ~NotifyPropertyChanged() = default;
    virtual Event<const void*, const std::string&>& PropertyChanged() = 0;
};

}  // namespace Engine::Sdk
