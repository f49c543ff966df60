// SocialSdk: stand-in for the social-network SDK. It records every call through SdkRecorder
// (sdk name "Social"). Init completes on the next frame (main thread) and calls its
// init-complete callback; SetInitFails(true), or the environment variable TW_SOCIAL_INIT_FAILS=1
// read at the first Init, makes the initialization fail (the callback runs and IsInitialized()
// stays false). SetGameShown raises the hide-game callback as the SDK does when it covers the
// game with its own screen.
#pragma once

#include <functional>
#include <optional>

namespace Engine::Sdk {

class SocialSdk {
public:
    static constexpr const char* Name = "Social";

    static bool IsInitialized();
    static void Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame);
    static void SetAdvertiserTrackingEnabled(bool enabled);
    static void ActivateApp();

    // Switches (tests).
    static void SetInitFails(bool fails);
    static void SetGameShown(bool shown);
    static std::optional<bool> AdvertiserTrackingEnabled();
    static int ActivationCount();
    static void ResetForTests();
};

}  // namespace Engine::Sdk
