// The common template screens in the game's screen template (UI/Screens): the permission screen
// and its flow, the update-required, settings and no-ads popups, the no-internet, consent,
// loading and ads-not-ready overlays, the press-feedback button and the on/off switch, driven
// through the navigation managers, the GM events and the input path.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridges/ZorAnalyticsController.h"
#include "engine/assets/AssetDatabase.h"
#include "engine/audio/Audio.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/platform/OpenUrl.h"
#include "engine/platform/TrackingPermission.h"
#include "engine/render/Window.h"
#include "engine/sdk/AttributionSdk.h"
#include "engine/sdk/SdkRecorder.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"
#include "foundation/InternetConnectionController.h"
#include "foundation/ZorLog.h"
#include "game/screens/CommonUiController.h"
#include "game/screens/ConsentOverlay.h"
#include "game/screens/GameContentTypes.h"
#include "game/screens/IDFAAuthorizationOverlay.h"
#include "game/screens/InGamePanel.h"
#include "game/screens/SettingsPopup.h"
#include "game/screens/SliderButton.h"
#include "game/screens/ZorButton.h"
#include "game/stats/PlayerData.h"
#include "gm/ZorGmControllerBase.h"
#include "gm/ZorGmIDFAController.h"
#include "gm/ZorRemoteSettingsProvider.h"
#include "navigation/Nav.h"
#include "tests/gm/GmTestFixture.h"
#include "tests/gm/TestPermission.h"
#include "tests/support/HeadlessScreen.h"

namespace {

using namespace Game::ZorbetTemplates::UI::Common::Scripts;
using Engine::TrackingPermissionStatus;
using Game::Scripts::Models::PlayerData;
using ZorbetGM::ZorGmIDFAController;
using ZorbetNavigation::Nav;

// One analytics report as it was sent. The parameters stay empty for a report that carried none,
// which is not the same as an empty list.
struct Sent {
    std::string name;
    std::optional<ZorbetAnalytics::Parameters> parameters;
};

// Runs the game's real screen template on top of the GM fixture and records what would leave the
// game: opened addresses go to _opened and analytics reports to _sent. Cases act through the
// navigation managers, events or scripted input, then let time run until the opening and closing
// animations are over.
class CommonScreensTest : public GmTest::GmFixture {
protected:
    void SetUp() override {
        GmFixture::SetUp();
        Plugins::QenStats::PlayerStats::SetStore(&Engine::PreferencesStore::Main());
        // PlayerData is a singleton that outlives a case, so its stats are overwritten with those
        // of a fresh object before they are initialized from the store.
        PlayerData::Instance().Stats = PlayerData().Stats;  // the defaults, whatever a case before left
        Plugins::QenStats::PlayerStats::Initialize(PlayerData::Instance().Stats);
        Engine::Audio::SetVolume(1);
        ASSERT_TRUE(Engine::Audio::Open("dummy"));
        // Addresses are recorded and not opened; returning true tells the caller that the launch
        // worked.
        Engine::SetUrlLauncher([this](const std::string& url) {
            _opened.push_back(url);
            return true;
        });
        // Listening begins before the screens exist, so reports sent while they come up are caught
        // too. The optional number of a report is not kept.
        _subs.Add(ZorbetAnalytics::ZorAnalyticsController::ReportSent().Listen(
            [this](const std::string& name, std::optional<float>, const std::optional<ZorbetAnalytics::Parameters>& p) {
                _sent.push_back({name, p});
            }));
        Controllers::CommonUiController::OnApplicationStart();
        Engine::Instantiate(*Engine::AssetDatabase::LoadTemplate("UI/Screens"), nullptr);
        Frames(3);
        // A failed ASSERT in SetUp makes gtest skip the test body, so the cases can use the three
        // managers without checking them again.
        ASSERT_NE(Nav::Popup(), nullptr);
        ASSERT_NE(Nav::Overlay(), nullptr);
        ASSERT_NE(Nav::Panel(), nullptr);
    }
    void TearDown() override {
        // The handlers capture this, so they go first, before the world is reset and can raise
        // anything more.
        _subs.Clear();
        Engine::ScriptedInput::Clear();
        Engine::Input::Reset();
        Engine::Tweens::Clear();
        Engine::World::Reset();
        Engine::Audio::Close();
        Engine::Audio::SetVolume(1);
        // The launcher captures this as well and is kept outside the fixture. Like the platform,
        // the store and the volume below and above, it has to be put back by hand.
        Engine::SetUrlLauncher(nullptr);
        Engine::TrackingPermission::SetPlatform(nullptr);
        ZorGmIDFAController::ResetForTests();
        Plugins::QenStats::PlayerStats::SetStore(nullptr);
        GmFixture::TearDown();
    }

    // The platform's permission dialog is replaced by an object the case shares: it counts the
    // requests, and the case decides when and how it answers.
    std::shared_ptr<GmTest::TestPermission> InstallPermission() {
        auto p = std::make_shared<GmTest::TestPermission>();
        Engine::TrackingPermission::SetPlatform(p);
        return p;
    }
    // Remote settings from the stored copy (an offline start): the GM client is not initialized.
    void RemoteSettingsOffline(const char* settings) {
        // The stored copy has to be written and the network cut before the client starts, since
        // that copy is where the settings come from in this case.
        Engine::PreferencesStore::Main().SetString("settings", settings);
        _reachability = Engine::NetworkReachability::NotReachable;
        ZorbetGM::ZorGm::RemoteSettings();
        StartClient();
        Frames(2, 0.02);
        ASSERT_TRUE(ZorbetGM::ZorGm::RemoteSettings()->IsRemoteSettingsReceived());
    }

    // Gives "(none)" both when no overlay is open and when there is no manager, so a failed
    // comparison prints something readable.
    std::string ActiveOverlay() const {
        auto* o = Nav::Overlay();
        return o && o->ActiveView ? o->ActiveView->ContentType : std::string("(none)");
    }
    std::string ActivePopup() const {
        auto* p = Nav::Popup();
        return p && p->ActiveView ? p->ActiveView->ContentType : std::string("(none)");
    }
    Views::IDFAAuthorizationOverlay* Permission() const {
        // The argument true includes inactive objects: the screen can be found while it is closed.
        return Engine::World::FindObjectOfType<Views::IDFAAuthorizationOverlay>(true);
    }
    // The first match wins, inactive buttons included; null if there is none, so a caller that is
    // not sure of the name has to check.
    Engine::Button* ButtonNamed(Engine::SceneObject& root, const std::string& name) {
        for (auto* b : root.GetComponentsInChildren<Engine::Button>(true))
            if (b->GetSceneObject().Name() == name) return b;
        return nullptr;
    }
    // Copies the reports with this name in the order in which they were sent.
    std::vector<Sent> Reports(const std::string& name) const {
        std::vector<Sent> out;
        for (const auto& s : _sent)
            if (s.name == name) out.push_back(s);
        return out;
    }
    Views::SettingsPopup* Settings() const { return Engine::World::FindObjectOfType<Views::SettingsPopup>(true); }

    Engine::SubscriptionSet _subs;
    std::vector<Sent> _sent;
    std::vector<std::string> _opened;
};

TEST_F(CommonScreensTest, PermissionScreenOpenedTwiceCountsTwoAndEachClickRunsItsHandlerOnce) {
    auto permission = InstallPermission();
    int native = 0;
    _subs.Add(ZorGmIDFAController::IDFANativeUiAuthorizationInitiated().Listen([&](bool, bool, int) { ++native; }));

    Controllers::CommonUiController::OnIDFACustomUiAuthorizationInitiated(true, true);
    RunFor(0.5);
    ASSERT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
    EXPECT_EQ(Views::IDFAAuthorizationOverlay::TotalShowCount(), 1);
    // Closed and opened again on purpose: a screen that added its button handlers at each opening
    // without removing them would ask twice on one click later on.
    Nav::Overlay()->Close();
    RunFor(0.4);
    ASSERT_EQ(ActiveOverlay(), "(none)");

    // Other flags than the first time, so that the parameters read below can only come from this
    // opening: true becomes OpenedAtStart and false becomes IsInitial.
    Controllers::CommonUiController::OnIDFACustomUiAuthorizationInitiated(true, false);
    RunFor(0.5);
    ASSERT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
    EXPECT_EQ(Views::IDFAAuthorizationOverlay::TotalShowCount(), 2);
    auto* screen = Permission();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(screen->Params());
    EXPECT_TRUE(screen->Params()->OpenedAtStart);
    EXPECT_FALSE(screen->Params()->IsInitial);

    Engine::Button* allow = ButtonNamed(screen->GetSceneObject(), "Allow Button");
    ASSERT_NE(allow, nullptr);
    allow->Press();
    EXPECT_EQ(permission->requests, 1) << "one Allow click asks once, whatever the earlier openings";
    EXPECT_EQ(native, 1);
    // The second press has to be swallowed: the request is still open, and asking again would
    // raise the count to 2.
    allow->Press();  // the buttons are off until the answer
    EXPECT_EQ(permission->requests, 1);
}

TEST_F(CommonScreensTest, LaterClosesAtOnceAndEndsTheFlowAllowStaysUntilTheStatusChanges) {
    auto permission = InstallPermission();
    // This setting makes the flow show the game's own screen before the platform's dialog; it must
    // be in place before the authorization is started.
    RemoteSettingsOffline(R"({"idfaAuthorizationWithCustomUi": true})");
    int callbacks = 0;
    ZorGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++callbacks; });
    RunFor(0.5);
    ASSERT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay") << "the flow asks for the game's screen first";
    auto* screen = Permission();
    EXPECT_TRUE(screen->GlowRunning());
    // No frame runs between the press and the next checks: the callback and the end of the glow
    // must happen within the click, while the closing of the overlay takes its time.
    ButtonNamed(screen->GetSceneObject(), "Later Button")->Press();
    EXPECT_EQ(callbacks, 1) << "Later runs the stored callback at once";
    EXPECT_FALSE(screen->GlowRunning());
    RunFor(0.3);
    EXPECT_EQ(ActiveOverlay(), "(none)");
    // Later never reaches the platform, so the status is still open and the flow can be started a
    // second time.
    EXPECT_EQ(permission->requests, 0);

    // The next request: Allow asks the platform and the screen waits for its answer.
    ZorGmIDFAController::TryToInitiateAuthorization(true, true, [&] { ++callbacks; });
    RunFor(0.5);
    ASSERT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
    // The same screen object serves the second opening, so the pointer from the first one is still
    // good.
    Engine::Button* allow = ButtonNamed(screen->GetSceneObject(), "Allow Button");
    Engine::Button* later = ButtonNamed(screen->GetSceneObject(), "Later Button");
    allow->Press();
    EXPECT_FALSE(allow->Interactable());
    EXPECT_FALSE(later->Interactable());
    EXPECT_EQ(permission->requests, 1);
    // Far longer than the closing takes elsewhere in this case (0.3 s), so a screen that closed on
    // the click would be gone by now.
    RunFor(3);
    EXPECT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay") << "Allow keeps the screen until the status changes";
    EXPECT_EQ(callbacks, 1);
    permission->Answer(TrackingPermissionStatus::Denied);
    // One call from Later and one from this answer: the Allow click alone added none.
    EXPECT_EQ(callbacks, 2);
    RunFor(0.3);
    EXPECT_EQ(ActiveOverlay(), "(none)");
}

TEST_F(CommonScreensTest, HeaderIsTheRemoteRichTextAndTheGlowEndsAtItsColourWithFullAlpha) {
    // Only the description is set remotely here, so the header is expected to be the built-in
    // default.
    RemoteSettingsOffline(R"({"idfaAuthorizationDesc": "Most players choose tailored ads."})");
    auto* screen = Permission();
    ASSERT_NE(screen, nullptr);
    Engine::Text* header = nullptr;
    Engine::Text* description = nullptr;
    for (auto* t : screen->GetSceneObject().GetComponentsInChildren<Engine::Text>(true)) {
        if (t->GetSceneObject().Name() == "Header") header = t;
        if (t->GetSceneObject().Name() == "Description") description = t;
    }
    Engine::Image* glow = nullptr;
    for (auto* i : screen->GetSceneObject().GetComponentsInChildren<Engine::Image>(true))
        if (i->GetSceneObject().Name() == "Glow") glow = i;
    ASSERT_NE(header, nullptr);
    ASSERT_NE(description, nullptr);
    ASSERT_NE(glow, nullptr);
    // Read before the screen opens, as the colour that closing must bring back.
    const Engine::Color initial = glow->GetColor();
    ASSERT_FLOAT_EQ(initial.a, 1.0f);

    Controllers::CommonUiController::OnIDFACustomUiAuthorizationInitiated(false, true);
    RunFor(0.3);
    EXPECT_EQ(header->GetText(), Views::IDFAAuthorizationOverlay::HeaderDefault);
    EXPECT_TRUE(header->RichTextEnabled());
    // The header's raw text contains markup, so the words the player reads are compared
    // separately, after parsing.
    EXPECT_EQ(header->Parsed().PlainText(), "Allow now, so you will not be distracted by random ads later!");
    EXPECT_EQ(description->GetText(), "Most players choose tailored ads.");
    // The glow fades out in 0.6 s and back in, again and again.
    float low = 1, high = 0;
    // 90 frames are 1.5 s, more than one full round of 1.2 s, so both ends of the fade are passed
    // wherever it stood at the start.
    for (int i = 0; i < 90; ++i) {
        Frames(1);
        low = std::min(low, glow->Alpha());
        // The highest value counts only after the glow has been nearly out. Otherwise the full
        // alpha it begins with would pass for its coming back.
        if (low < 0.1f) high = std::max(high, glow->Alpha());
    }
    EXPECT_LT(low, 0.1f);
    EXPECT_GT(high, 0.9f) << "and back";
    // Closes at some point in the middle of a fade. The alpha must still end at 1, or the next
    // opening would start from a half faded glow.
    Nav::Overlay()->Close();
    RunFor(0.3);
    EXPECT_FALSE(screen->GlowRunning());
    EXPECT_FLOAT_EQ(glow->Alpha(), 1.0f);
    EXPECT_FLOAT_EQ(glow->GetColor().r, initial.r);
    EXPECT_FLOAT_EQ(glow->GetColor().g, initial.g);
}

TEST_F(CommonScreensTest, ADecisionMadeBeforeTheGmClientIsReadyIsReportedOnceItIs) {
    // The log lines checked at the end are expected with debug mode on, and the capture has to be
    // in place before they are written.
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    Engine::LogCapture log;
    // Neither at start nor the first request (a combination no other case here uses: a decision
    // of an earlier case run in this process is still waiting for its GM client too).
    Controllers::CommonUiController::OnIDFACustomUiAuthorizationInitiated(false, false);
    RunFor(0.5);
    // The decision is made while no GM client runs, so the report has to be kept until there is a
    // configuration with the test id and group.
    ButtonNamed(Permission()->GetSceneObject(), "Later Button")->Press();
    RunFor(0.3);
    EXPECT_TRUE(Reports("ATTCustomOverlay").empty()) << "no GM client yet";

    StartServer();
    StartClient();
    ASSERT_TRUE(PumpUntilInitialized());
    std::vector<Sent> reports;
    // Picks out this case's report by its two False flags, AtStart at index 3 and IsInitial at
    // index 4. The size is checked first, which keeps the indexing within bounds.
    for (auto& r : Reports("ATTCustomOverlay"))
        if (r.parameters && r.parameters->size() == 6 && (*r.parameters)[3].second == Engine::Sdk::ParamValue(std::string("False")) &&
            (*r.parameters)[4].second == Engine::Sdk::ParamValue(std::string("False")))
            reports.push_back(r);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].parameters);
    const auto& p = *reports[0].parameters;
    ASSERT_EQ(p.size(), 6u);
    const auto* config = ZorbetGM::ZorGm::Config();
    ASSERT_NE(config, nullptr);
    std::vector<std::string> keys;
    for (const auto& [k, v] : p) keys.push_back(k);
    // The order of the parameters is part of what is tested, not only their names.
    EXPECT_EQ(keys, (std::vector<std::string>{"AbTestId", "AbTestGroup", "Result", "AtStart", "IsInitial", "Count"}));
    EXPECT_EQ(p[0].second, Engine::Sdk::ParamValue(static_cast<int>(config->AbTestId())));
    EXPECT_EQ(p[1].second, Engine::Sdk::ParamValue(static_cast<int>(config->AbTestGroup())));
    EXPECT_EQ(p[2].second, Engine::Sdk::ParamValue(std::string("Later")));
    // The flags travel as the words "False" and "True", while the ids and the count stay integers;
    // a comparison with a bool would fail.
    EXPECT_EQ(p[3].second, Engine::Sdk::ParamValue(std::string("False")));
    EXPECT_EQ(p[4].second, Engine::Sdk::ParamValue(std::string("False")));
    EXPECT_EQ(p[5].second, Engine::Sdk::ParamValue(1));
    EXPECT_TRUE(log.Contains("[IDFAAuthorizationOverlay] : ATTCustomOverlay event Reported!\nAbTestId: " +
                             std::to_string(config->AbTestId()) + "\nAbTestGroup: " +
                             std::to_string(config->AbTestGroup()) +
                             "\nResult: Later\nAtStart: False\nIsInitial: False\nShowCount: 1"));
    // The same decision reaches the attribution SDK once, with its values as text.
    const std::string id = std::to_string(config->AbTestId()), group = std::to_string(config->AbTestGroup());
    // Here the values are text throughout: the event name comes first, then one "key=value" entry
    // for each parameter, in the same order as above.
    const std::vector<std::string> expected{"ATTCustomOverlay", "AbTestId=" + id, "AbTestGroup=" + group, "Result=Later",
                                            "AtStart=False", "IsInitial=False", "Count=1"};
    int sent = 0;
    // Only calls with exactly these arguments count, so a report left over from a case with other
    // flags does not disturb the result.
    for (const auto& c : Engine::Sdk::SdkRecorder::Calls(Engine::Sdk::AttributionSdk::Name))
        if (c.call == "SendEvent" && c.args == expected) ++sent;
    EXPECT_EQ(sent, 1);
    EXPECT_TRUE(log.Contains("[IDFAAuthorizationOverlay] : ZorGmAttributionController - ATTCustomOverlay event Reported!\nAbTestId: " +
                             id + "\nAbTestGroup: " + group +
                             "\nResult: Later\nAtStart: False\nIsInitial: False\nShowCount: 1"));
}

TEST_F(CommonScreensTest, APermissionRequestWhileAnotherOverlayIsUpWaitsForItToClose) {
    // Some other overlay has to be fully up first, so that the request finds the place taken.
    ASSERT_NE(Nav::Overlay()->Open("LoadingOverlay"), nullptr);
    RunFor(0.4);
    Controllers::CommonUiController::OnIDFACustomUiAuthorizationInitiated(false, true);
    RunFor(0.4);
    EXPECT_EQ(ActiveOverlay(), "LoadingOverlay");
    // The request is neither lost nor shown on top: it is remembered until the overlay manager is
    // free.
    EXPECT_TRUE(Controllers::CommonUiController::IsWaitingForOverlay());
    Nav::Overlay()->Close();
    RunFor(0.6);
    EXPECT_EQ(ActiveOverlay(), "IDFAAuthorizationOverlay");
    EXPECT_FALSE(Controllers::CommonUiController::IsWaitingForOverlay());
    // The flags given at the request (false, true) must survive the waiting and reach the screen
    // in the same order.
    ASSERT_TRUE(Permission()->Params());
    EXPECT_FALSE(Permission()->Params()->OpenedAtStart);
    EXPECT_TRUE(Permission()->Params()->IsInitial);
    EXPECT_EQ(Views::IDFAAuthorizationOverlay::TotalShowCount(), 1);
}

TEST_F(CommonScreensTest, UpdateRequiredStacksThePopupOverTheDimmingAndOkOpensTheStorePage) {
    ASSERT_NE(Nav::Panel()->Open(Game::Scripts::Models::GameContentTypes::InGamePanel), nullptr);
    RunFor(0.2);
    // The event is raised directly, so neither a server nor a client is needed to ask for the
    // update.
    ZorbetGM::ZorGmControllerBase::UpdateRequired().Raise();
    RunFor(0.6);
    ASSERT_EQ(ActivePopup(), "UpdateRequiredPopup");
    auto* dim = Engine::World::Find("Dim Background");
    ASSERT_NE(dim, nullptr);
    EXPECT_TRUE(dim->ActiveInHierarchy());
    auto* popup = Nav::Popup()->ActiveView.Get();
    Engine::Button* ok = ButtonNamed(popup->GetSceneObject(), "OK Button");
    ASSERT_NE(ok, nullptr);
    ok->Press();
    ASSERT_EQ(_opened.size(), 1u);
    // rfind with position 0 can only match at the very start, so this tests the beginning of the
    // address and leaves the rest open.
    EXPECT_EQ(_opened[0].rfind("https://", 0), 0u) << _opened[0];
    // A popup that can be closed would go away on Escape, as the settings popup does; this one has
    // to stay, since the player cannot go on without the update.
    Engine::ScriptedInput::PressKey(Engine::Key::Escape);
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "UpdateRequiredPopup") << "OK and the back key leave the popup up";
}

TEST_F(CommonScreensTest, ToggleVolumeTwiceRestoresTheFlagAndTheVolume) {
    auto* settings = Settings();
    ASSERT_NE(settings, nullptr);
    // The stats were set to their defaults in SetUp, so the first toggle is known to switch the
    // sound off.
    ASSERT_TRUE(PlayerData::Instance().SoundEnabled());
    settings->ToggleVolume();
    EXPECT_FALSE(PlayerData::Instance().SoundEnabled());
    EXPECT_FLOAT_EQ(Engine::Audio::Volume(), 0.0f);
    // The flag, the engine's volume and the mixer are checked one by one, since changing one of
    // them alone would leave the game silent with the switch on, or the reverse.
    EXPECT_EQ(Engine::Audio::MixerMasterVolume(), 0);
    settings->ToggleVolume();
    EXPECT_TRUE(PlayerData::Instance().SoundEnabled());
    EXPECT_FLOAT_EQ(Engine::Audio::Volume(), 1.0f);
    EXPECT_EQ(Engine::Audio::MixerMasterVolume(), Engine::Audio::MaxMixerVolume);
    // The repeated false shows that SetVolume sets a state: if it toggled, the second call would
    // switch the sound on again.
    for (bool v : {false, false, true}) {
        settings->SetVolume(v);
        EXPECT_EQ(PlayerData::Instance().SoundEnabled(), v);
        EXPECT_FLOAT_EQ(Engine::Audio::Volume(), v ? 1.0f : 0.0f);
    }
}

TEST_F(CommonScreensTest, GearOpensSettingsTheSwitchTurnsSoundOffAndEscapeClosesOnlyThePopup) {
    ASSERT_NE(Nav::Panel()->Open(Game::Scripts::Models::GameContentTypes::InGamePanel), nullptr);
    RunFor(0.3);
    auto* panel = Engine::World::FindObjectOfType<Game::Scripts::UI::InGamePanel>();
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->SettingsButton(), nullptr);
    // A tap through the input path, not a direct call, so the button has to be visible and
    // reachable on the screen as well.
    Engine::ScriptedInput::TapOn(*panel->SettingsButton()->GetComponent<Engine::RectTransform>());
    RunFor(0.6);
    ASSERT_EQ(ActivePopup(), "SettingsPopup");
    auto* sw = Settings()->AudioSwitch();
    ASSERT_NE(sw, nullptr);
    EXPECT_TRUE(sw->IsEnabled()) << "the switch shows the stored flag";

    Engine::Audio::ClearHistory();
    // The tap has to arrive at the stored flag and at the mixer by way of the switch's own events;
    // nothing here calls SetVolume.
    Engine::ScriptedInput::TapOn(*sw->GetComponent<Engine::RectTransform>());
    RunFor(0.8);
    EXPECT_FALSE(sw->IsEnabled());
    EXPECT_FALSE(PlayerData::Instance().SoundEnabled());
    EXPECT_EQ(Engine::Audio::MixerMasterVolume(), 0);

    // With a popup open the back key belongs to the popup alone. If the panel heard it too, the
    // HUD would close along with the settings.
    Engine::ScriptedInput::PressKey(Engine::Key::Escape);
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "(none)");
    ASSERT_TRUE(Nav::Panel()->ActiveView);
    EXPECT_EQ(Nav::Panel()->ActiveView->ContentType, "InGamePanel") << "the game has no main menu to go back to";

    // Opened again, the switch shows the stored "off".
    Game::Scripts::UI::InGamePanel::OpenSettings();
    RunFor(0.6);
    ASSERT_EQ(ActivePopup(), "SettingsPopup");
    // The same switch object as before, set up again from the stored flag by the second opening,
    // this time without animation to wait for beyond the popup's own.
    EXPECT_FALSE(sw->IsEnabled());
    EXPECT_FALSE(PlayerData::Instance().SoundEnabled());
}

TEST_F(CommonScreensTest, ZorButtonPressedSlidOffAndReleasedGivesNoClickAndScalesBack) {
    ASSERT_NE(Nav::Panel()->Open(Game::Scripts::Models::GameContentTypes::InGamePanel), nullptr);
    RunFor(0.3);
    auto* panel = Engine::World::FindObjectOfType<Game::Scripts::UI::InGamePanel>();
    // SettingsButton gives the general button type; the pressed and targeted states are known only
    // to the derived one. The cast gives null if the template holds a plain button.
    auto* gear = dynamic_cast<Views::ZorButton*>(panel->SettingsButton());
    ASSERT_NE(gear, nullptr);
    int clicks = 0;
    auto sub = gear->OnClick().Listen([&] { ++clicks; });
    const Engine::Rect r = gear->GetComponent<Engine::RectTransform>()->WorldRect();
    const Engine::Vec2 centre{r.x + r.width / 2, r.y + r.height / 2};

    Engine::ScriptedInput::PressAt(centre);
    RunFor(0.3);
    EXPECT_TRUE(gear->IsPressedDown());
    EXPECT_NEAR(gear->GetTransform().LocalScale().x, 0.9f, 1e-3f);
    // The middle of the 1080 by 1920 logical screen, well away from the gear near the right edge.
    // The finger stays down, so the button is left without being released.
    Engine::ScriptedInput::MoveTo({540, 960});
    RunFor(0.3);
    EXPECT_FALSE(gear->IsTargeted());
    EXPECT_NEAR(gear->GetTransform().LocalScale().x, 1.0f, 1e-3f) << "scaled back when the pointer left";
    Engine::ScriptedInput::Release();
    RunFor(0.3);
    // The release happened outside, which cancels the click although the press began on the
    // button.
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ActivePopup(), "(none)");

    Engine::ScriptedInput::Tap(centre);
    RunFor(0.3);
    EXPECT_EQ(clicks, 1) << "a release inside clicks once";
    EXPECT_NEAR(gear->GetTransform().LocalScale().x, 1.0f, 1e-3f);
    // Counts over the whole case: the gesture that slid off and the tap make one sound between
    // them.
    EXPECT_EQ(Engine::Audio::PlayCount("Sounds/ButtonPress"), 1);
}

TEST_F(CommonScreensTest, SliderButtonRaisesItsEventsInOrderAndMovesItsKnobs) {
    auto* sw = Settings()->AudioSwitch();
    ASSERT_NE(sw, nullptr);
    std::vector<std::string> events;
    // The three listeners write into one list, so the order between different events can be
    // compared, not just how often each came.
    _subs.Add(sw->OnClick.Listen([&] { events.push_back("click"); }));
    _subs.Add(sw->SwitchedOn.Listen([&] { events.push_back("on"); }));
    _subs.Add(sw->SwitchedOff.Listen([&] { events.push_back("off"); }));
    auto& root = sw->GetSceneObject().GetTransform();
    Engine::Transform* onKnob = root.Find("On Knob");
    Engine::Transform* offKnob = root.Find("Off Knob");
    Engine::Transform* onPos = root.Find("On Position");
    Engine::Transform* offPos = root.Find("Off Position");
    auto* fill = root.Find("Fill")->GetSceneObject().GetComponent<Engine::Image>();
    ASSERT_TRUE(onKnob && offKnob && onPos && offPos && fill);

    // Initialize raises the same events as a click, which is how the listener bound to the sound
    // gets its first value, but it puts the fill and the knobs in place at once.
    sw->Initialize(true);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "on"}));
    EXPECT_TRUE(onKnob->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(offKnob->GetSceneObject().ActiveSelf());
    EXPECT_FLOAT_EQ(fill->FillAmount(), 1.0f);
    // The hidden knob is moved as well, so that it starts from the right place when the next click
    // shows it.
    EXPECT_FLOAT_EQ(offKnob->LocalPosition().x, onPos->LocalPosition().x);
    EXPECT_TRUE(PlayerData::Instance().SoundEnabled()) << "the switch is bound to SetVolume";

    events.clear();
    Engine::PointerEventData e;
    // Called directly with empty event data, so the events can be checked before a single frame
    // has run. The flag and the knobs change at once; only the fill and the positions take time.
    sw->OnPointerClick(e);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "off"}));
    EXPECT_FALSE(onKnob->GetSceneObject().ActiveSelf());
    EXPECT_TRUE(offKnob->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(PlayerData::Instance().SoundEnabled());
    // Partway through the animation: the fill must be strictly between its ends here, and 0.5 s
    // later it must have arrived.
    RunFor(0.25);
    EXPECT_GT(fill->FillAmount(), 0.0f) << "the fill empties over time";
    EXPECT_LT(fill->FillAmount(), 1.0f);
    RunFor(0.5);
    EXPECT_FLOAT_EQ(fill->FillAmount(), 0.0f);
    EXPECT_NEAR(offKnob->LocalPosition().x, offPos->LocalPosition().x, 1e-3f);
    // Both knobs travel together, the inactive one too.
    EXPECT_NEAR(onKnob->LocalPosition().x, offPos->LocalPosition().x, 1e-3f);

    events.clear();
    // The switch is already off, yet both events come again: Initialize does not skip an unchanged
    // value.
    sw->Initialize(false);
    EXPECT_EQ(events, (std::vector<std::string>{"click", "off"}));
}

TEST_F(CommonScreensTest, NoInternetOverlayClosesItselfWhenTheConnectionComesBack) {
    // Set before the controller is initialized, so that it starts from "no connection" and the
    // later return is a change.
    _reachability = Engine::NetworkReachability::NotReachable;
    ZorbetUtils::InternetConnectionController::Initialize();
    Frames(2);
    ASSERT_NE(Nav::Overlay()->Open("NoInternetOverlay"), nullptr);
    RunFor(2);
    EXPECT_EQ(ActiveOverlay(), "NoInternetOverlay");
    _reachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    // The overlay closes on the controller's notice of the change, not at the change itself, so
    // there is time for that and for the closing animation.
    RunFor(1.5);
    EXPECT_EQ(ActiveOverlay(), "(none)");
    // Closed, it no longer listens: the next change does nothing to the next overlay.
    ASSERT_NE(Nav::Overlay()->Open("LoadingOverlay"), nullptr);
    // Takes the connection away and brings it back once more. A listener left behind by the closed
    // overlay would react to this return and close the loading overlay.
    _reachability = Engine::NetworkReachability::NotReachable;
    RunFor(1.5);
    _reachability = Engine::NetworkReachability::ReachableViaLocalAreaNetwork;
    RunFor(1.5);
    EXPECT_EQ(ActiveOverlay(), "LoadingOverlay");
}

TEST_F(CommonScreensTest, AClickOnAConsentLinkOpensItsAddressAndAClickBesideItNothing) {
    ASSERT_NE(Nav::Overlay()->Open("ConsentOverlay"), nullptr);
    RunFor(0.5);
    auto* consent = Engine::World::FindObjectOfType<Views::ConsentOverlay>();
    ASSERT_NE(consent, nullptr);
    Engine::Text* links = nullptr;
    for (auto* t : consent->GetSceneObject().GetComponentsInChildren<Engine::Text>())
        if (t->GetSceneObject().Name() == "Links") links = t;
    ASSERT_NE(links, nullptr);
    // Two links are needed in the text, and the first one is the one that is tapped.
    ASSERT_EQ(links->Links().size(), 2u);
    // A point over the first link, and one over the plain text.
    const Engine::Rect r = links->GetComponent<Engine::RectTransform>()->WorldRect();
    std::optional<Engine::Vec2> onLink, offLink;
    // Tries points 4 apart from the highest y downwards until both are found, so the case does not
    // depend on where the lines break.
    for (float y = r.y + r.height - 2; y > r.y && !(onLink && offLink); y -= 4)
        for (float x = r.x + 2; x < r.x + r.width; x += 4) {
            std::string id = links->LinkIdAt({x, y});
            if (id == links->Links()[0].id && !onLink) onLink = Engine::Vec2{x, y};
            // A point beside the links must be one for both lookups and must lie below the top
            // fifth of the rect: with a height of 100 it is taken only under 80.
            if (id.empty() && !offLink && links->FindIntersectingLink({x, y}) < 0 && y < r.y + r.height * 0.8f)
                offLink = Engine::Vec2{x, y};
        }
    ASSERT_TRUE(onLink) << "no point over the first link";
    Engine::ScriptedInput::Tap(*onLink);
    RunFor(0.2);
    // The link's id is the address itself, and it must be opened exactly once.
    ASSERT_EQ(_opened, std::vector<std::string>{links->Links()[0].id});
    EXPECT_EQ(links->Links()[0].id, "https://www.example.com/tumblewick/privacy");
    ASSERT_TRUE(offLink);
    Engine::ScriptedInput::Tap(*offLink);
    RunFor(0.2);
    // Still the one address of the first tap. The overlay stays up too, since neither tap is an
    // answer to the question it asks.
    EXPECT_EQ(_opened.size(), 1u);
    EXPECT_EQ(ActiveOverlay(), "ConsentOverlay");
}

TEST_F(CommonScreensTest, PlainScreensOpenAndCloseThroughTheirManagers) {
    for (const char* overlay : {"LoadingOverlay", "AdsNotReadyOverlay"}) {
        SCOPED_TRACE(overlay);
        ASSERT_NE(Nav::Overlay()->Open(overlay), nullptr);
        RunFor(0.4);
        EXPECT_EQ(ActiveOverlay(), overlay);
        Nav::Overlay()->Close();
        RunFor(0.3);
        EXPECT_EQ(ActiveOverlay(), "(none)");
    }
    // Popups can also be registered instead of opened; with no other popup up, it appears without
    // a further call.
    Nav::Popup()->Register(Game::Scripts::Models::GameContentTypes::NoAdsPopup);
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "NoAdsPopup");
    Engine::ScriptedInput::PressKey(Engine::Key::Escape);  // it has a close button
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "(none)");
}

// Every template screen over the HUD, as a player sees it (test-tmp/template-screens/*.png): the
// card on the dimmed screen, its title and its buttons inside the card.
TEST_F(CommonScreensTest, EveryScreenIsDrawnOverTheDimmedHud) {
    std::string error;
    // The window is null if it could not be opened, and the reason is then in error.
    auto window = TestSupport::OpenHeadless(&error);
    ASSERT_TRUE(window) << error;
    Engine::Instantiate(*Engine::AssetDatabase::ParseTemplate(
        R"({"objects": [{"name": "Main Camera", "tag": "MainCamera", "transform": {"localPosition": [0, 0, -10]},
             "components": [{"type": "Camera", "fields": {"_backgroundColor": "#4f86c6"}}]}]})", "camera"));
    ASSERT_NE(Nav::Panel()->Open(Game::Scripts::Models::GameContentTypes::InGamePanel), nullptr);
    RunFor(0.5);
    const auto folder = TestSupport::ShotFolder("template-screens");
    // Taken before any screen opens: this picture gives the undimmed colour that the later ones
    // are compared with.
    TestSupport::Png hud = TestSupport::Shoot(*window, (folder / "hud-with-gear.png").string());
    ASSERT_TRUE(hud.Ok()) << hud.Error();
    auto [gx, gy] = hud.PixelOfLogical({1080 - 95, 385});
    EXPECT_GT(hud.Count(gx, gy, 20, TestSupport::Rgb{255, 255, 255}, 20), 100) << "the white gear";

    struct Screen {
        const char* type;
        bool popup;
        float cardHalfHeight;  ///< logical pixels
    };
    // The half heights belong to the cards in the template. If a card is resized there, its number
    // here has to follow, or the points near its edges miss it.
    for (const Screen& sc : {Screen{"SettingsPopup", true, 410}, Screen{"UpdateRequiredPopup", true, 450},
                             Screen{"NoAdsPopup", true, 440}, Screen{"IDFAAuthorizationOverlay", false, 590},
                             Screen{"ConsentOverlay", false, 500}, Screen{"NoInternetOverlay", false, 380},
                             Screen{"LoadingOverlay", false, 380}, Screen{"AdsNotReadyOverlay", false, 380}}) {
        SCOPED_TRACE(sc.type);
        if (sc.popup) {
            ASSERT_NE(Nav::Popup()->Open(sc.type), nullptr);
        } else {
            ASSERT_NE(Nav::Overlay()->Open(std::make_shared<ZorbetNavigation::Models::OverlayParams>(sc.type)), nullptr);
        }
        // The opening has to be finished before the picture is taken, or the dimming and the size
        // of the card would be caught halfway.
        RunFor(0.6);
        TestSupport::Png shot = TestSupport::Shoot(*window, (folder / (std::string(sc.type) + ".png")).string());
        ASSERT_TRUE(shot.Ok()) << shot.Error();
        // Outside the card: the HUD's sky colour dimmed to 30 % over the dark dimming colour.
        const TestSupport::Rgb sky = hud.AtLogical(30, 1500), dimmed = shot.AtLogical(30, 1500);
        // Worked through with the camera's background, whose blue is 198: 198 * 0.3 + 38 * 0.7 =
        // 59.4 + 26.6 = 86, give or take 10.
        EXPECT_NEAR(dimmed.b, sky.b * 0.3 + 38 * 0.7, 10) << TestSupport::Describe(sky) << " -> " << TestSupport::Describe(dimmed);
        // Inside the card, near its top and bottom edges: the card's navy.
        for (float dy : {-sc.cardHalfHeight + 30, sc.cardHalfHeight - 30}) {
            // Points 300 left of the middle and 30 inside each edge. For the settings popup, with
            // half its height 410, these are y = 580 and y = 1340.
            TestSupport::Rgb c = shot.AtLogical(540 - 300, 960 + dy);
            EXPECT_TRUE(TestSupport::Near(c, TestSupport::Rgb{59, 81, 123}, 16)) << dy << " " << TestSupport::Describe(c);
        }
        // Just outside the card: dimmed, so nothing of the card spills over.
        TestSupport::Rgb out = shot.AtLogical(540 - 300, 960 + sc.cardHalfHeight + 40);
        // The card's navy adds up to 59 + 81 + 123 = 263, so a card that reached this far would
        // fail the limit of 200.
        EXPECT_LT(out.r + out.g + out.b, 200) << TestSupport::Describe(out);
        if (sc.popup) {
            Nav::Popup()->CloseNow();
        } else {
            Nav::Overlay()->Close();
        }
        // The closed screen has to be gone before the next one opens, or it would still be in that
        // one's picture.
        RunFor(0.6);
    }
}

}  // namespace
