// AdFormat: the kinds of advertisement the reporting and attribution code talk about.
#pragma once

#include <cstdint>

namespace ZorbetUtils {

enum class AdFormat : std::int32_t {
    None = 0,
    Banner = 1,
    Interstitial = 2,
    RewardedVideo = 3,
    Native = 4,
};

// The member's name ("RewardedVideo"); "" for a value outside the enumeration.
constexpr const char* ToString(AdFormat format) {
    switch (format) {
        case AdFormat::None: return "None";
        case AdFormat::Banner: return "Banner";
        case AdFormat::Interstitial: return "Interstitial";
        case AdFormat::RewardedVideo: return "RewardedVideo";
        case AdFormat::Native: return "Native";
    }
    return "";
}

}  // namespace ZorbetUtils
