// The social SDK bridge on its stand-in: initialization, the advertiser-tracking flag from the
// tracking permission, and the app activation, in that order and once per process.
#include <gtest/gtest.h>

#include <optional>

#include "bridges/ZorSocialController.h"
#include "engine/core/World.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/TrackingPermission.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SdkRecorder.h"
#include "engine/sdk/SocialSdk.h"
#include "engine/time/Time.h"
#include "gm/ZorGmIDFAController.h"
#include "tests/gm/TestPermission.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

namespace ZorbetAnalytics {
namespace {

using Engine::TrackingPermissionStatus;
using Engine::Sdk::SdkRecorder;
using Engine::Sdk::SocialSdk;

class SocialTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Engine::PreferencesStore::Main().Open(_dir.File("prefs"));
        ZorbetLog::ZorLog::IsDebugModeOn = true;
        Reset();
    }
    // Runs before the fixture's members are destroyed, so the store is closed while its temporary
    // directory still exists.
    void TearDown() override {
        Reset();
        // The platform is held statically, so a permission object installed by a test would
        // otherwise answer in the next one.
        Engine::TrackingPermission::SetPlatform(nullptr);
        ZorbetLog::ZorLog::IsDebugModeOn = false;
        Engine::PreferencesStore::Main().Close();
        EngineTest::TearDown();
    }
    TestSupport::TempDir _dir;
    static void Reset() {
        SocialSdk::ResetForTests();
        ZorSocialController::ResetForTests();
        ZorbetGM::ZorGmIDFAController::ResetForTests();
        Engine::Sdk::SdkCallbacks::Clear();
        SdkRecorder::Clear();
    }
    // The calls that change the SDK, in order ("IsInitialized" questions left out).
    static std::vector<std::string> Calls() {
        std::vector<std::string> out;
        for (const auto& c : SdkRecorder::Calls(SocialSdk::Name)) {
            if (c.call == "IsInitialized") continue;
            std::string line = c.call;
            // Arguments are joined by single spaces: the call SetAdvertiserTrackingEnabled with
            // the argument True becomes "SetAdvertiserTrackingEnabled True".
            for (const auto& a : c.args) line += " " + a;
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(SocialTest, StartsFromTheStartHookOnceAndActivatesAfterTheTrackingFlag) {
    // The engine's application-start hooks, run twice as a second scene load would try.
    Engine::World::RunStartHooks();
    Engine::World::RunStartHooks();
    // No frame has passed yet, so the first initialization is still unanswered when the second
    // hook run comes; a single Init shows that this does not start another.
    EXPECT_EQ(Calls(), std::vector<std::string>{"Init"});
    Frames(2);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Init", "onInitComplete initialized", "SetAdvertiserTrackingEnabled True",
                                                 "ActivateApp"}));
    EXPECT_TRUE(ZorSocialController::IsActivated());
    // Started again with the SDK already up: no second activation in this process.
    ZorSocialController::Start();
    Frames(2);
    EXPECT_EQ(SocialSdk::ActivationCount(), 1);
}

TEST_F(SocialTest, TrackingPermissionDecidesTheFlag) {
    struct Case {
        const char* name;
        TrackingPermissionStatus atStart;
        // nullopt leaves the permission as it was at the start; an undecided player then never
        // gets past the initialization.
        std::optional<TrackingPermissionStatus> answer;  // the player's answer later
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"undecided, then denied", TrackingPermissionStatus::NotDetermined, TrackingPermissionStatus::Denied,
         {"Init", "onInitComplete initialized", "SetAdvertiserTrackingEnabled False", "ActivateApp"}},
        {"undecided, then allowed", TrackingPermissionStatus::NotDetermined, TrackingPermissionStatus::Authorized,
         {"Init", "onInitComplete initialized", "SetAdvertiserTrackingEnabled True", "ActivateApp"}},
        {"never decided", TrackingPermissionStatus::NotDetermined, std::nullopt, {"Init", "onInitComplete initialized"}},
        {"allowed before", TrackingPermissionStatus::Authorized, std::nullopt,
         {"Init", "onInitComplete initialized", "SetAdvertiserTrackingEnabled True", "ActivateApp"}},
        {"restricted", TrackingPermissionStatus::Restricted, std::nullopt,
         {"Init", "onInitComplete initialized", "SetAdvertiserTrackingEnabled False", "ActivateApp"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Activation happens once per process, so without this the second case would find the SDK
        // already up and record nothing to compare.
        Reset();
        Engine::PreferencesStore::Main().DeleteAll();  // a fresh installation
        auto permission = std::make_shared<GmTest::TestPermission>(c.atStart);
        // Has to be in place before Start, so that the bridge sees this case's status and not an
        // earlier one's.
        Engine::TrackingPermission::SetPlatform(permission);
        Engine::LogCapture capture;
        ZorSocialController::Start();
        Frames(2);
        if (c.atStart == TrackingPermissionStatus::NotDetermined) {
            EXPECT_TRUE(capture.Contains("Wait for authorization!"));
            EXPECT_FALSE(ZorSocialController::IsActivated());
        }
        if (c.answer) {
            // The question has to be open before it can be answered. No frame runs after the
            // answer, so the flag and the activation must follow within the Answer call itself.
            ZorbetGM::ZorGmIDFAController::RequestAuthorization(true, true);
            permission->Answer(*c.answer);
        }
        EXPECT_EQ(Calls(), c.calls);
        // The expected count comes from the last expected call: 0 for "never decided", which ends
        // at onInitComplete, and 1 for the other cases.
        EXPECT_EQ(SocialSdk::ActivationCount(), c.calls.back() == "ActivateApp" ? 1 : 0);
    }
}

TEST_F(SocialTest, FailedInitializationIsLoggedAndNothingIsActivated) {
    // Set after the Reset in SetUp and before Start, because the outcome must be fixed before the
    // bridge asks for initialization.
    SocialSdk::SetInitFails(true);
    Engine::LogCapture capture;
    ZorSocialController::Start();
    Frames(3);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Init", "onInitComplete failed"}));
    EXPECT_TRUE(capture.Contains(Engine::LogChannel::Error, "Failed to Initialize the social SDK"));
    EXPECT_FALSE(ZorSocialController::IsActivated());
}

TEST_F(SocialTest, SdkCoveringTheGameStopsTime) {
    ZorSocialController::Start();
    // Lets the initialization finish before the SDK covers the game.
    Frames(1);
    SocialSdk::SetGameShown(false);
    // Checked without a frame in between: the time scale has to change inside the SDK's
    // notification, since a later update would come too late.
    EXPECT_EQ(Engine::Time::TimeScale(), 0.0f);
    SocialSdk::SetGameShown(true);
    EXPECT_EQ(Engine::Time::TimeScale(), 1.0f);
}

}  // namespace
}  // namespace ZorbetAnalytics
