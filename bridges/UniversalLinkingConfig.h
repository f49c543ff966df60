// UniversalLinkingConfig: the attribution SDK's universal-link settings of a build. Configuration
// for the build only; nothing reads it while the game runs.
#pragma once

#include <string>

namespace ZorbetGM {

struct UniversalLinkingConfig {
    // The SDK's fixed link-domain suffix (a build setting of the SDK account).
    static constexpr const char* DomainSuffix = ".onelink.me";

    std::string SubDomain;
    bool isTargetingAndroid = false;
    std::string PathPrefix;

    std::string Domain() const { return SubDomain + DomainSuffix; }
};

}  // namespace ZorbetGM
