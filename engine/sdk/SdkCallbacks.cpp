#include "engine/sdk/SdkCallbacks.h"

#include <utility>
#include <vector>

#include "engine/time/FrameLoop.h"

namespace Engine::Sdk {
namespace {

std::vector<std::function<void()>>& Pending() {
    static std::vector<std::function<void()>> pending;
    return pending;
}

const Subscription g_system = FrameLoop::Main().AddSystem(FramePhase::PreUpdate, [] { SdkCallbacks::RunPending(); });

}  // namespace

void SdkCallbacks::Post(std::function<void()> callback) { Pending().push_back(std::move(callback)); }

void SdkCallbacks::RunPending() {
    // A callback may post more: those wait for the next frame.
    auto now = std::exchange(Pending(), {});
    for (auto& c : now)
        if (c) c();
}

void SdkCallbacks::Clear() { Pending().clear(); }

}  // namespace Engine::Sdk
