/*
 * Keeps the SDK's whole state in one function-local static and records SDK traffic as it passes.
 * Init stores the hide-game callback at once but leaves the initialized flag to a callback posted
 * through SdkCallbacks. The test switches work on that same state, and ResetForTests replaces it
 * whole.
 */
#include "engine/sdk/SocialSdk.h"

#include <cstdlib>
#include <cstring>

#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SdkRecorder.h"

namespace Engine::Sdk {
namespace {

struct State {
    bool initialized = false;
    std::optional<bool> failsSwitch;  // none: read TW_SOCIAL_INIT_FAILS
    std::optional<bool> tracking;
    int activations = 0;
    std::function<void(bool)> onHideGame;
};

State& S() {
    static State s;
    return s;
}

bool InitFails() {
    // The variable is read once and the answer cached, so a later change to it goes unseen until
    // ResetForTests. SetInitFails fills the same slot and so takes the place of the environment.
    if (!S().failsSwitch) {
        const char* env = std::getenv("TW_SOCIAL_INIT_FAILS");
        S().failsSwitch = env && std::strcmp(env, "1") == 0;
    }
    return *S().failsSwitch;
}

}  // namespace

bool SocialSdk::IsInitialized() {
    SdkRecorder::Record({Name, "IsInitialized", {S().initialized ? "True" : "False"}});
    return S().initialized;
}

void SocialSdk::Init(std::function<void()> onInitComplete, std::function<void(bool)> onHideGame) {
    SdkRecorder::Record({Name, "Init", {}});
    S().onHideGame = std::move(onHideGame);
    // Decided now and captured by value: a SetInitFails between this call and the posted callback
    // does not change this Init.
    const bool fails = InitFails();
    SdkCallbacks::Post([fails, done = std::move(onInitComplete)] {
        S().initialized = !fails;
        SdkRecorder::Record({Name, "onInitComplete", {fails ? "failed" : "initialized"}});
        if (done) done();
    });
}

void SocialSdk::SetAdvertiserTrackingEnabled(bool enabled) {
    S().tracking = enabled;
    SdkRecorder::Record({Name, "SetAdvertiserTrackingEnabled", {enabled ? "True" : "False"}});
}

void SocialSdk::ActivateApp() {
    ++S().activations;
    SdkRecorder::Record({Name, "ActivateApp", {}});
}

void SocialSdk::SetInitFails(bool fails) { S().failsSwitch = fails; }

void SocialSdk::SetGameShown(bool shown) {
    SdkRecorder::Record({Name, "onHideGame", {shown ? "True" : "False"}});
    if (S().onHideGame) S().onHideGame(shown);
}

std::optional<bool> SocialSdk::AdvertiserTrackingEnabled() { return S().tracking; }
int SocialSdk::ActivationCount() { return S().activations; }
void SocialSdk::ResetForTests() { S() = State{}; }

}  // namespace Engine::Sdk
