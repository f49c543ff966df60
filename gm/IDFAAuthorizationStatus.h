// IDFAAuthorizationStatus: where the player's permission for tracking for tailored advertising
// stands. NotNecessary on platforms without such a permission.
#pragma once

#include <cstdint>

namespace ZorbetGM::Models {

enum class IDFAAuthorizationStatus : std::int32_t {
    NotNecessary = -1,
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

constexpr const char* ToString(IDFAAuthorizationStatus status) {
    switch (status) {
        case IDFAAuthorizationStatus::NotNecessary: return "NotNecessary";
        case IDFAAuthorizationStatus::NotDetermined: return "NotDetermined";
        case IDFAAuthorizationStatus::Restricted: return "Restricted";
        case IDFAAuthorizationStatus::Denied: return "Denied";
        case IDFAAuthorizationStatus::Authorized: return "Authorized";
    }
    return "Unknown";
}

}  // namespace ZorbetGM::Models
