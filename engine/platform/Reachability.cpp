/*
 * Answers whether a network is there by asking a replaceable function, or by walking the system's
 * interface list when none is set. The replacement sits in one process-wide slot guarded by a
 * mutex, both created on first use. No answer is kept, so each query asks again.
 */
#include "engine/platform/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <mutex>

namespace Engine {

const char* ToString(NetworkReachability value) {
    switch (value) {
        case NetworkReachability::NotReachable: return "NotReachable";
        case NetworkReachability::ReachableViaCarrierDataNetwork: return "ReachableViaCarrierDataNetwork";
        case NetworkReachability::ReachableViaLocalAreaNetwork: return "ReachableViaLocalAreaNetwork";
    }
    return "?";
}

namespace {
std::mutex& ProviderMutex() {
    static std::mutex m;
    return m;
}
Reachability::Provider& CurrentProvider() {
    static Reachability::Provider provider;
    return provider;
}
}  // namespace

NetworkReachability Reachability::Current() {
    Provider provider;
    {
        // The provider is copied out so that it runs after the lock is released: it may then call
        // SetProvider itself without deadlocking on this mutex.
        std::lock_guard<std::mutex> lock(ProviderMutex());
        provider = CurrentProvider();
    }
    return provider ? provider() : ProbeSystem();
}

void Reachability::SetProvider(Provider provider) {
    std::lock_guard<std::mutex> lock(ProviderMutex());
    CurrentProvider() = std::move(provider);
}

NetworkReachability Reachability::ProbeSystem() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NetworkReachability::NotReachable;
    bool found = false;
    for (ifaddrs* a = list; a != nullptr && !found; a = a->ifa_next) {
        // getifaddrs can list an interface without an address, so the pointer is checked before
        // its family is read.
        if (a->ifa_addr == nullptr) continue;
        int family = a->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        unsigned flags = a->ifa_flags;
        if ((flags & IFF_LOOPBACK) || !(flags & IFF_UP) || !(flags & IFF_RUNNING)) continue;
        found = true;
    }
    freeifaddrs(list);
    return found ? NetworkReachability::ReachableViaLocalAreaNetwork : NetworkReachability::NotReachable;
}

}  // namespace Engine
