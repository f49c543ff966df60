// The attribution bridge on the attribution SDK stand-in, with the GM client talking to the
// local GM service: conversion data cleaned and stored on the first launch, the attribution
// update sent once, the deeplink decision, the in-app events, and SDK failures that leave the
// game running.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <nlohmann/json.hpp>

#include "bridges/ZorGmAttributionController.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/TrackingPermission.h"
#include "engine/sdk/AttributionSdk.h"
#include "engine/sdk/SdkCallbacks.h"
#include "engine/sdk/SdkRecorder.h"
#include "foundation/DeviceUtility.h"
#include "gm/ZorGmIDFAController.h"
#include "tests/gm/GmTestFixture.h"
#include "tests/gm/TestPermission.h"

namespace ZorbetGM {
namespace {

using Engine::Sdk::AttributionSdk;
using Engine::Sdk::SdkCall;
using Engine::Sdk::SdkRecorder;

// Every excluded key, with values of the kinds the SDK sends.
nlohmann::ordered_json FirstLaunchData(const char* status) {
    // The ordered type keeps the keys in insertion order. A null status leaves "af_status" out
    // altogether, which differs from an empty one.
    nlohmann::ordered_json j;
    if (status) j["af_status"] = status;
    j["media_source"] = "spring_campaign";
    j["campaign"] = "c-42";
    j["is_first_launch"] = true;
    // Fills in the excluded keys that are not set yet, each with "x-" and its own name as value,
    // so a key that slips through the cleaning is easy to spot.
    for (const char* key : ZorGmAttributionController::ExcludedFields)
        if (!j.contains(key)) j[key] = std::string("x-") + key;
    j["is_first_launch"] = true;
    return j;
}

class AttributionTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        ZorbetLog::ZorLog::IsDebugModeOn = true;
        ResetSdk();
        // The SDK setup needs a package identifier; one of the failure cases below clears it to
        // show what happens without.
        Engine::SystemInfo::SetPackageIdentifier("com.example.tumblewick");
        // The listener is attached before a controller exists, so no result can be missed.
        _deeplink = ZorGmAttributionController::DeeplinkCheckCompleted().Listen([this](bool b) { _checks.push_back(b); });
    }
    void TearDown() override {
        // The listener writes to this fixture's _checks, so it is detached before the rest is
        // taken down.
        _deeplink.Reset();
        Engine::TrackingPermission::SetPlatform(nullptr);
        ResetSdk();
        GmFixture::TearDown();
    }
    static void ResetSdk() {
        AttributionSdk::ResetForTests();
        Engine::Sdk::SdkCallbacks::Clear();
        SdkRecorder::Clear();
    }
    void StartAttributionServer() {
        // These values are what the local service returns as the player's attribution, and the
        // first-launch test looks for them in the config.
        nlohmann::json extra = {{"attribution", {{"refSource", "ads"}, {"refCampaign", "spring"},
                                                 {"refAdGroup", "g1"}, {"refCreative", "c7"}}}};
        StartServer(GmTest::ServerConfig(extra));
    }
    ZorGmAttributionController* MakeController() {
        return Engine::SceneObject::Create("Attribution")->AddComponent<ZorGmAttributionController>();
    }
    static std::vector<SdkCall> Events(const std::string& name) {
        std::vector<SdkCall> out;
        // The event name is the first argument of a "SendEvent" call. The empty check guards that
        // access.
        for (auto& c : SdkRecorder::Calls(AttributionSdk::Name))
            if (c.call == "SendEvent" && !c.args.empty() && c.args[0] == name) out.push_back(c);
        return out;
    }
    static std::vector<std::string> CallNames() {
        std::vector<std::string> out;
        for (auto& c : SdkRecorder::Calls(AttributionSdk::Name)) out.push_back(c.call);
        return out;
    }

    std::vector<bool> _checks;
    // Declared after _checks, so it is destroyed first and cannot deliver into a vector that is
    // already gone.
    Engine::Subscription _deeplink;
};

TEST_F(AttributionTest, FirstLaunchStoresCleanedDataAndUpdatesTheAttributionOnce) {
    StartAttributionServer();
    // The data must be in place before the controller starts the SDK, which delivers it through
    // the callback.
    AttributionSdk::SetConversionData(FirstLaunchData("Organic").dump());
    Engine::LogCapture capture;
    auto* controller = MakeController();
    StartClient();
    ZorGmControllerBase::SetIsInitialized(true);
    ASSERT_TRUE(PumpUntilInitialized());
    // Two waits, because the service sees the request before the client has handled the reply that
    // marks the attribution as updated.
    ASSERT_TRUE(PumpUntil([&] { return Requests("updatePlayerAppsFlyerAttributes").size() >= 1; }));
    ASSERT_TRUE(PumpUntil([] { return ZorGm::Config()->IsAttributionUpdated(); }));

    // The SDK was set up in order, the receiver given with the package identifier.
    const std::vector<std::string> setup = {"SetIsDebug", "StartAdRevenue", "SetCustomerUserId",
                                            "EnableAndroidIdCollection", "InitSdk", "StartSdk"};
    auto names = CallNames();
    // The size is asserted first, since the range built below would run past the end of a shorter
    // list.
    ASSERT_GE(names.size(), setup.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + setup.size()), setup);
    EXPECT_EQ(std::count(names.begin(), names.end(), "onConversionDataSuccess"), 1);
    // The recorded "False" is the argument of the first setup call, SetIsDebug.
    EXPECT_EQ(SdkRecorder::Calls(AttributionSdk::Name)[0].args, std::vector<std::string>{"False"});
    EXPECT_EQ(AttributionSdk::CustomerUserId(), ZorbetUtils::DeviceUtility::GetDeviceUniqueId());

    const auto stored = ZorGm::Config()->ConversionData();
    ASSERT_TRUE(stored.has_value());
    const auto data = nlohmann::ordered_json::parse(*stored);
    // The input held every one of these keys, so each must have been removed before storing.
    for (const char* key : ZorGmAttributionController::ExcludedFields) EXPECT_FALSE(data.contains(key)) << key;
    // This id was not set by the test data; the controller adds it before the data is stored.
    EXPECT_EQ(data.value("appsFlyerId", ""), AttributionSdk::GetAppsFlyerId());
    EXPECT_EQ(data.value("media_source", ""), "spring_campaign");
    EXPECT_EQ(data.value("af_status", ""), "Organic");

    const auto sent = Requests("updatePlayerAppsFlyerAttributes");
    ASSERT_EQ(sent.size(), 1u);
    // The service gets exactly the stored text, not a newly built version of it.
    EXPECT_EQ(Field(sent[0], "conversionData"), *stored);
    EXPECT_EQ(ZorGm::Config()->RefSource(), std::optional<std::string>("ads"));
    EXPECT_EQ(ZorGm::Config()->RefCampaign(), std::optional<std::string>("spring"));

    EXPECT_TRUE(controller->IsDeeplinkCheckCompleted());
    EXPECT_FALSE(controller->IsDeeplinkSession());
    // The delivered value is not the deeplink decision: here it is true while IsDeeplinkSession is
    // false.
    EXPECT_EQ(_checks, std::vector<bool>{true});
    EXPECT_TRUE(capture.Contains("Valid deeplink could NOT be found!"));
    EXPECT_TRUE(capture.Contains("First Launch, writing conversion data"));
    // The first session is reported once the GM controller is ready, which here is before the
    // attribution reply: its source is still the organic default.
    const auto first = Events("FirstSession");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].args, (std::vector<std::string>{"FirstSession", "Source=Organic"}));

    // The next launch: the SDK says it is not the first one; nothing is stored or sent again.
    Restart();
    // The reset clears the recorded calls, so the final check on FirstSession covers the second
    // launch alone.
    ResetSdk();
    _checks.clear();
    auto later = FirstLaunchData("Non-organic");
    later["is_first_launch"] = false;
    // A different source makes an unwanted overwrite visible, because the stored text would then
    // change.
    later["media_source"] = "other";
    AttributionSdk::SetConversionData(later.dump());
    capture.Clear();
    controller = MakeController();
    StartClient();
    ZorGmControllerBase::SetIsInitialized(true);
    ASSERT_TRUE(PumpUntilInitialized());
    // Frames, then a wait for open transfers, then more frames: a second update would have time to
    // be sent and answered before its absence is checked.
    Frames(20, 0.02);
    Engine::HttpClient::WaitForTransfers(5);
    Frames(3, 0.02);
    EXPECT_EQ(ZorGm::Config()->ConversionData(), stored);
    // The service keeps its requests across the client's restart, so the one counted here is from
    // the first launch.
    EXPECT_EQ(Requests("updatePlayerAppsFlyerAttributes").size(), 1u);
    EXPECT_TRUE(capture.Contains("Attribution is ALREADY updated!"));
    EXPECT_TRUE(capture.Contains("Valid Deeplink is FOUND!"));
    EXPECT_TRUE(controller->IsDeeplinkSession());
    EXPECT_EQ(_checks, std::vector<bool>{true});
    EXPECT_TRUE(Events("FirstSession").empty());
}

TEST_F(AttributionTest, DataWithoutAStatusIsACampaignSessionWithAnEmptyStatus) {
    // No server or client is started: the deeplink check depends on the SDK's data alone.
    AttributionSdk::SetConversionData(FirstLaunchData(nullptr).dump());
    auto* controller = MakeController();
    Frames(3);
    EXPECT_TRUE(controller->IsDeeplinkCheckCompleted());
    EXPECT_TRUE(controller->IsDeeplinkSession());
    EXPECT_EQ(controller->AttributionStatus(), "");
    // A missing status completes the check with false, although the session counts as a deeplink
    // session.
    EXPECT_EQ(_checks, std::vector<bool>{false});
}

TEST_F(AttributionTest, SdkFailuresAndBadDataAreLoggedAndTheGameGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* logged;
        bool initialized;
    };
    // Each row sets up one disturbance, the text it must log and whether the SDK still gets
    // initialized. Only the missing package identifier prevents that; bad data arrives after the
    // setup is done.
    const Case cases[] = {
        {"conversion data fails", [] { AttributionSdk::SetFailure("network down"); }, "[network down]: didReceiveConversionDataWithError", true},
        {"a deeplink opens the app", [] { AttributionSdk::SetDeeplink(R"({"af_dp":"tw://x"})"); },
         R"([{"af_dp":"tw://x"}]: onAppOpenAttribution)", true},
        {"no package identifier", [] { Engine::SystemInfo::SetPackageIdentifier(""); },
         "can NOT be initialized: the application's package identifier is missing", false},
        {"first launch is not a boolean",
         [] { AttributionSdk::SetConversionData(R"({"af_status":"Organic","is_first_launch":"yes"})"); },
         "\"is_first_launch\" is not a boolean", true},
        {"status is not a string", [] { AttributionSdk::SetConversionData(R"({"af_status":3})"); },
         "\"af_status\" is not a string", true},
        {"not a JSON object", [] { AttributionSdk::SetConversionData("[1,2]"); }, "Conversion data is not a JSON object", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSdk();
        // Restored in each round because one of the cases clears it, and the rows after it need it
        // again.
        Engine::SystemInfo::SetPackageIdentifier("com.example.tumblewick");
        Engine::PreferencesStore::Main().DeleteAll();
        _checks.clear();
        // The arrangement comes after the resets, which would otherwise undo it, and before the
        // controller that reacts to it.
        c.arrange();
        Engine::LogCapture capture;
        auto* controller = MakeController();
        Frames(5);
        EXPECT_TRUE(capture.Contains(c.logged));
        // The SDK is started in every case, even in the one where its initialization is skipped.
        EXPECT_TRUE(AttributionSdk::IsStarted());
        EXPECT_EQ(AttributionSdk::IsInitialized(), c.initialized);
        // None of these cases completes the deeplink check, so listeners are not called and
        // nothing is stored as conversion data.
        EXPECT_FALSE(controller->IsDeeplinkCheckCompleted());
        EXPECT_TRUE(_checks.empty());
        EXPECT_FALSE(Engine::PreferencesStore::Main().Has(ZorGmConfig::ConversionDataKey));
        // Clears the scene so that this round's controller is not still there when the next one is
        // created.
        Engine::World::Reset();
    }
}

TEST_F(AttributionTest, TrackingAnswerIsReportedWithTheDialogValuesInOrder) {
    auto permission = std::make_shared<GmTest::TestPermission>();
    // The scripted permission is installed before the request, so the test decides when and how
    // the dialog is answered.
    Engine::TrackingPermission::SetPlatform(permission);
    StartServer();
    MakeController();
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    // Set after initialization, so these are the values in place when the event is built.
    ZorGm::Config()->SetAbTestId(12);
    ZorGm::Config()->SetAbTestGroup(3);
    ZorGmIDFAController::RequestAuthorization(false, false);
    // The event is expected right after the answer; no frame is run in between.
    permission->Answer(Engine::TrackingPermissionStatus::Authorized);
    const auto reported = Events("ATTNativeOverlay");
    ASSERT_EQ(reported.size(), 1u);
    // The comparison covers order as well as content: the test id and group first, then the
    // result, the two flags and the count.
    EXPECT_EQ(reported[0].args, (std::vector<std::string>{"ATTNativeOverlay", "AbTestId=12", "AbTestGroup=3",
                                                          "Result=Authorized", "AtStart=False", "IsInitial=False",
                                                          "Count=0"}));
}

TEST_F(AttributionTest, LevelReachedIsForwardedAsItsOwnEvent) {
    auto* controller = MakeController();
    // The level becomes part of the event name, so 7 gives "level_reached_7". Neither the GM
    // client nor the service is running here.
    controller->SendLevelReachedEvent(7);
    EXPECT_EQ(Events("level_reached_7").size(), 1u);
}

}  // namespace
}  // namespace ZorbetGM
