// The tracking-permission controller: this platform's path (no permission to ask for), and the
// flow of a platform that asks, played through a permission of the test's own.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "engine/platform/TrackingPermission.h"
#include "gm/ZorGmIDFAController.h"
#include "gm/ZorRemoteSettingsProvider.h"
#include "tests/gm/GmTestFixture.h"
#include "tests/gm/TestPermission.h"

namespace ZorbetGM {
namespace {

using Engine::TrackingPermissionStatus;
using Status = Models::IDFAAuthorizationStatus;
using C = ZorGmIDFAController;

using GmTest::TestPermission;

// Tests the controller that decides whether, when and by which screen the player is asked for the
// tracking permission. Listeners copy its three events into vectors, and a counter in the callback
// shows when the flow hands control back, so a test can compare what was raised, what the platform
// was asked and when the flow ended. Without an installed permission the flow ends inside the
// call. With TestPermission a platform request stays open until the test calls Answer.
class TrackingAuthorizationTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        ZorbetLog::ZorLog::IsDebugModeOn = true;
        _subs.Add(C::AuthorizationStatusChanged().Listen([this](Status s) { _changes.push_back(s); }));
        _subs.Add(C::IDFACustomUiAuthorizationInitiated().Listen(
            [this](bool atStart, bool initial) { _custom.emplace_back(atStart, initial); }));
        _subs.Add(C::IDFANativeUiAuthorizationInitiated().Listen(
            [this](bool atStart, bool initial, int count) { _native.emplace_back(atStart, initial, count); }));
    }
    void TearDown() override {
        // The listeners capture this fixture, so they are removed before it goes away.
        _subs.Clear();
        Engine::TrackingPermission::SetPlatform(nullptr);
        GmFixture::TearDown();
    }

    // The test keeps a shared pointer to the installed object, so it can count requests, change
    // the status and give the answer later.
    std::shared_ptr<TestPermission> InstallPermission(TrackingPermissionStatus s = TrackingPermissionStatus::NotDetermined) {
        auto p = std::make_shared<TestPermission>(s);
        Engine::TrackingPermission::SetPlatform(p);
        return p;
    }

    // Remote settings as an offline start delivers them: the stored copy.
    void RemoteSettingsOffline(const char* settings) {
        // The settings go into the store before the client starts. With the network unreachable,
        // that stored copy is the one delivered.
        Engine::PreferencesStore::Main().SetString("settings", settings);
        _reachability = Engine::NetworkReachability::NotReachable;
        ZorGm::RemoteSettings();  // listening before the client starts, as the GM controller does
        StartClient();
        Frames(2, 0.02);
        // Fatal inside a helper, so it ends the helper only and the calling test goes on.
        ASSERT_TRUE(ZorGm::RemoteSettings()->IsRemoteSettingsReceived());
    }

    // Counts the line instead of just finding it, so a test can show that it is logged once per
    // attempt.
    std::size_t DesktopLines() const {
        std::size_t n = 0;
        for (const auto& e : _capture.Entries())
            n += e.text.find("[ZorGmIDFAController] : Request Authorization is ONLY avaliable in iOS") != std::string::npos;
        return n;
    }

    Engine::LogCapture _capture;
    Engine::SubscriptionSet _subs;
    std::vector<Status> _changes;
    std::vector<std::pair<bool, bool>> _custom;
    std::vector<std::tuple<bool, bool, int>> _native;
};

TEST_F(TrackingAuthorizationTest, WithoutAPermissionTheCallbackRunsAtOnceAndNothingIsRaised) {
    int calls = 0;
    C::TryToInitiateAuthorization(true, true, [&] { ++calls; });
    EXPECT_EQ(calls, 1);  // before TryToInitiateAuthorization returned
    EXPECT_EQ(DesktopLines(), 1u);
    // The callback was used up by the first call, so running it again must change nothing.
    C::ExecuteCallback();
    EXPECT_EQ(calls, 1);
    C::TryToInitiateAuthorization(false, false, [&] { ++calls; });
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(DesktopLines(), 2u);

    EXPECT_EQ(C::IDFAAuthorizationStatus(), Status::NotNecessary);
    EXPECT_FALSE(C::IsAuthorizationNeeded());
    EXPECT_TRUE(_changes.empty());
    EXPECT_TRUE(_custom.empty());
    EXPECT_TRUE(_native.empty());
    // Nothing is recorded on this path: neither the request flag nor the count of tries, so both
    // are still unset.
    EXPECT_FALSE(C::IDFAAuthorizationRequested());
    EXPECT_EQ(Engine::PreferencesStore::Main().GetInt(C::IDFAAuthorizationTotalTryCountKey, 0), 0);
}

TEST_F(TrackingAuthorizationTest, ThePlatformIsAskedOnceAndItsAnswerEndsTheFlow) {
    struct Case {
        TrackingPermissionStatus answer;
        Status status;
    };
    const Case cases[] = {
        {TrackingPermissionStatus::Authorized, Status::Authorized},
        {TrackingPermissionStatus::Denied, Status::Denied},
        {TrackingPermissionStatus::Restricted, Status::Restricted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Models::ToString(c.status));
        // The question is asked once per installation, so each answer needs a cleared store and
        // fresh process state. The vectors belong to the test and must be emptied separately.
        Engine::PreferencesStore::Main().DeleteAll();
        ForgetProcessState();
        _changes.clear();
        _native.clear();
        auto permission = InstallPermission();
        EXPECT_EQ(C::IDFAAuthorizationStatus(), Status::NotDetermined);
        int calls = 0;
        C::TryToInitiateAuthorization(true, true, [&] { ++calls; });
        EXPECT_EQ(permission->requests, 1);
        // The third value is the number of tries so far, 1 on a fresh installation.
        EXPECT_EQ(_native, (std::vector<std::tuple<bool, bool, int>>{{true, true, 1}}));
        EXPECT_TRUE(C::IDFAAuthorizationRequested());
        EXPECT_EQ(calls, 0);  // the flow waits for the answer

        permission->Answer(c.answer);
        EXPECT_EQ(C::IDFAAuthorizationStatus(), c.status);
        EXPECT_EQ(_changes, std::vector<Status>{c.status});
        EXPECT_EQ(calls, 1);

        // Decided: a later start asks nothing and ends at once.
        C::TryToInitiateAuthorization(true, false, [&] { ++calls; });
        EXPECT_EQ(calls, 2);
        // The second start ends through its callback alone: no new request, and no status event
        // because the status did not change.
        EXPECT_EQ(permission->requests, 1);
        EXPECT_EQ(_changes.size(), 1u);
    }
}

TEST_F(TrackingAuthorizationTest, TheStoredFactsSurviveARestart) {
    auto permission = InstallPermission();
    // An empty callback is accepted. This flow is never answered, so nothing would run it.
    C::TryToInitiateAuthorization(true, true, nullptr);
    ASSERT_EQ(permission->requests, 1);
    // The process ends before the dialog answers; the platform still has nothing decided.
    Restart();
    // A new object stands for the platform after the restart, so its request count begins at 0.
    permission = InstallPermission();
    EXPECT_TRUE(C::IDFAAuthorizationRequested());
    int calls = 0;
    C::TryToInitiateAuthorization(true, true, [&] { ++calls; });
    // Asked once per installation: this start ends without a dialog.
    EXPECT_EQ(permission->requests, 0);
    EXPECT_EQ(calls, 1);
    // The single event is the one from before the restart, as the vector outlives it.
    EXPECT_EQ(_native.size(), 1u);
    // The try is counted even though no dialog came up: one before the restart and one after.
    EXPECT_EQ(Engine::PreferencesStore::Main().GetInt(C::IDFAAuthorizationTotalTryCountKey, 0), 2);
}

TEST_F(TrackingAuthorizationTest, TheGameScreenComesFirstWhenAskedForAndItsButtonsEndTheFlow) {
    auto permission = InstallPermission();
    // With threshold 2 and interval 2 the question is due on tries 2, 4 and so on. The custom
    // screen comes first, and the platform is asked only after RequestAuthorization.
    RemoteSettingsOffline(R"({"idfaAuthorizationWithCustomUi": true, "idfaAuthorizationInitialThreshold": 2,
                              "idfaAuthorizationInterval": 2})");
    int calls = 0;
    auto count = [&] { ++calls; };
    // Tries 1 and 3 are not due (threshold 2, interval 2): the callback runs, nothing is shown.
    C::TryToInitiateAuthorization(false, false, count);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(_custom.empty());
    // Try 2: the game's screen, the initial in-game one.
    C::TryToInitiateAuthorization(false, false, count);
    EXPECT_EQ(_custom, (std::vector<std::pair<bool, bool>>{{false, true}}));
    EXPECT_TRUE(C::IDFAAuthorizationInGameInitialShown());
    EXPECT_EQ(permission->requests, 0);
    C::ExecuteCallback();  // "later"
    EXPECT_EQ(calls, 2);
    // A second press finds no callback left, so the flow cannot end twice.
    C::ExecuteCallback();
    EXPECT_EQ(calls, 2);

    C::TryToInitiateAuthorization(false, false, count);  // try 3
    EXPECT_EQ(calls, 3);
    C::TryToInitiateAuthorization(false, false, count);  // try 4: shown again, no longer initial
    EXPECT_EQ(_custom.back(), std::make_pair(false, false));
    C::RequestAuthorization(false, false);  // "allow"
    // The count is 4 because tries that were not due are counted too.
    EXPECT_EQ(_native, (std::vector<std::tuple<bool, bool, int>>{{false, false, 4}}));
    EXPECT_EQ(permission->requests, 1);
    permission->Answer(TrackingPermissionStatus::Authorized);
    // The callback handed over with try 4 waited through both the game's screen and the platform's
    // dialog, and runs on the answer.
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(_changes, std::vector<Status>{Status::Authorized});
}

TEST_F(TrackingAuthorizationTest, RequestsSwitchedOffRemotelyAskNothing) {
    auto permission = InstallPermission();
    RemoteSettingsOffline(R"({"idfaAuthorizationEnabled": false})");
    int calls = 0;
    C::TryToInitiateAuthorization(true, true, [&] { ++calls; });
    // The direct request is refused as well, so the switch does not guard the start flow alone. It
    // adds no callback run, and the count stays at 1.
    C::RequestAuthorization(true, true);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(permission->requests, 0);
    EXPECT_TRUE(_native.empty());
    EXPECT_FALSE(C::IDFAAuthorizationRequested());
}

TEST_F(TrackingAuthorizationTest, AStatusDecidedOutsideTheGameIsTakenWithoutAsking) {
    auto permission = InstallPermission(TrackingPermissionStatus::NotDetermined);
    ASSERT_EQ(C::IDFAAuthorizationStatus(), Status::NotDetermined);
    // Set directly instead of through Answer, so no callback tells the controller. It must read
    // the status again when the flow starts.
    permission->status = TrackingPermissionStatus::Denied;  // changed in the device's settings
    int calls = 0;
    C::TryToInitiateAuthorization(true, true, [&] { ++calls; });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(permission->requests, 0);
    // The change is still announced once, although the controller never made a request.
    EXPECT_EQ(_changes, std::vector<Status>{Status::Denied});
}

}  // namespace
}  // namespace ZorbetGM
