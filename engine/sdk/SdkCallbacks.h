// SdkCallbacks: how the SDK stand-ins call back: on the main thread, at the start of the next
// frame (PreUpdate), in the order posted, never from inside the call that caused them.
#pragma once

#include <functional>

namespace Engine::Sdk {

class SdkCallbacks {
public:
    static void Post(std::function<void()> callback);
    // Runs what is pending now (the PreUpdate system does this every frame).
    static void RunPending();
    static void Clear();
};

}  // namespace Engine::Sdk
