// InternetConnectionController: watches the platform's internet reachability (polled once a
// second of real time by a task on the keyed scheduler) and tells whether a connection is
// available. Only "not reachable" versus "reachable" matters; no probe traffic is sent, so a
// network without working internet counts as connected. The platform value comes from
// Engine::Reachability, which tests replace with a fake.
#pragma once

#include <functional>

#include "engine/core/Event.h"
#include "engine/platform/Reachability.h"

namespace ZorbetUtils {

class InternetConnectionController {
public:
    // Starts the watch; later calls do nothing.
    static void Initialize();
    static bool IsInitialized();

    static bool HasConnection();
    // The last reachability value read from the platform.
    static Engine::NetworkReachability InternetReachability();

    // Runs `action` now when connected, else once at the next change to connected.
    static void DoAfterConnectionAvailable(std::function<void()> action);

    // Raised with the new value whenever HasConnection changes.
    static Engine::Event<bool>& StatusChanged();

    // Stops the watch and forgets the values read (subscribers stay). For tests.
    static void ResetForTests();

private:
    static void ApplyReachability(Engine::NetworkReachability reachability);
    static void SetHasConnection(bool value);
};

}  // namespace ZorbetUtils
