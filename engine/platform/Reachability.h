// Reachability: whether the platform reports a network the process could reach the internet
// through. On the desktop it is "some interface other than loopback is up and has an address"
// (getifaddrs); no probe traffic is sent. Tests replace the probe with SetProvider.
#pragma once

#include <functional>

namespace Engine {

enum class NetworkReachability {
    NotReachable = 0,
    ReachableViaCarrierDataNetwork = 1,
    ReachableViaLocalAreaNetwork = 2,
};

const char* ToString(NetworkReachability value);

class Reachability {
public:
    using Provider = std::function<NetworkReachability()>;

    // The current value, from the provider (the system probe unless replaced).
    static NetworkReachability Current();
    // Replaces the probe; an empty function restores the system probe.
    static void SetProvider(Provider provider);
    // The system probe itself: ReachableViaLocalAreaNetwork when a non-loopback interface is up,
    // running and holds an IPv4 or IPv6 address, else NotReachable.
    static NetworkReachability ProbeSystem();
};

}  // namespace Engine
