// TrackingPermission: the platform's permission to track the user for tailored advertising
// (a dialog the operating system shows once and whose answer it keeps). The desktop has no such
// permission: Current() is null there. A test installs a platform of its own with SetPlatform to
// play a device that asks.
//
//   if (auto* p = Engine::TrackingPermission::Current())
//       p->Request([](Engine::TrackingPermissionStatus s) { ... });   // answered on the main thread
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Engine {

enum class TrackingPermissionStatus : std::int32_t {
    NotDetermined = 0,  // not asked yet
    Restricted = 1,     // the device does not let the user decide
    Denied = 2,
    Authorized = 3,
};

class TrackingPermission {
public:
    using Answer = std::function<void(TrackingPermissionStatus)>;

    virtual ~TrackingPermission() = default;
    // The status the platform holds now.
    virtual TrackingPermissionStatus Status() const = 0;
    // Shows the platform's dialog (when the status is NotDetermined) and calls `answer` with the
    // resulting status, on the main thread, never inside Request.
    virtual void Request(Answer answer) = 0;

    // The platform's permission, or null where the platform has none (the desktop).
    static TrackingPermission* Current();
    // Replaces the platform's permission; null restores the platform's own (none here).
    static void SetPlatform(std::shared_ptr<TrackingPermission> platform);
};

}  // namespace Engine
