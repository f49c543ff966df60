/*
 * One function-local shared pointer, null until SetPlatform fills it, backs Current; the raw
 * pointer Current returns stays valid only while an owner remains.
 */
#include "engine/platform/TrackingPermission.h"

namespace Engine {
namespace {

std::shared_ptr<TrackingPermission>& Installed() {
    static std::shared_ptr<TrackingPermission> platform;
    return platform;
}

}  // namespace

TrackingPermission* TrackingPermission::Current() { return Installed().get(); }

void TrackingPermission::SetPlatform(std::shared_ptr<TrackingPermission> platform) { Installed() = std::move(platform); }

}  // namespace Engine
