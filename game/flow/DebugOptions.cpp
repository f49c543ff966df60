/*
 * Gathers values from the build constants, the stat store, the GM client and the game-over panel,
 * and offers them to the debug console as labels, fields and buttons. The constructor binds each
 * entry to a member function through a callback, and the start hook hands the finished container
 * to the console. Sources that may not exist yet are looked up on each call and checked before
 * use. A successful A/B-test update and the clear button end in the same wipe-and-quit step.
 */
#include "game/flow/DebugOptions.h"

#include <stdexcept>

#include "bridges/ZorAnalyticsController.h"
#include "engine/core/World.h"
#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/platform/SystemInfo.h"
#include "engine/sdk/AnalyticsSdk.h"
#include "engine/sdk/DebugConsole.h"
#include "engine/time/FrameLoop.h"
#include "game/flow/BuildJobBuffer.h"
#include "game/flow/ProjectSettingsBuffer.h"
#include "game/screens/GameContentTypes.h"
#include "game/screens/GameOverPanel.h"
#include "game/stats/PlayerData.h"
#include "game/stats/PlayerStats.h"
#include "gm/ZorGm.h"
#include "navigation/Nav.h"

namespace Game::Scripts {

namespace {

using Engine::Sdk::CategoryAttribute;
using Models::PlayerData;

// The player's values exist once the game has set up its stat store; before that (and in scenes
// without the game) the fields read 0 and edits are dropped rather than thrown at the console.
bool StatsReady() { return Plugins::QenStats::PlayerStats::Registry() != nullptr; }

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again. In "a,b,c" the first hit is at 1, the next search starts at 2 and hits at 3. The
// pattern must not be empty, as an empty one matches at every position and the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TW_START_HOOK(DebugOptionsStartupHook) { DebugOptions::OnStartup(); }

DebugOptions& DebugOptions::Current() {
    // A function-local static is built on the first call and lives until the program exits, which
    // keeps the "this" captured by the container's callbacks valid.
    static DebugOptions current;
    return current;
}

void DebugOptions::OnStartup() { Engine::Sdk::DebugConsole::Main().AddOptionContainer(Current().Container()); }

// The callbacks capture this object, while the container is shared and can be held elsewhere. An
// instance must therefore outlive every use of its container. Values are fetched when a callback
// runs, not stored here.
DebugOptions::DebugOptions() : _container(std::make_shared<Engine::Sdk::DebugOptionContainer>("DebugOptions")) {
    auto& c = *_container;
    const CategoryAttribute build{BuildJobCategory}, player{PlayerSettingsCategory}, device{DeviceCategory},
        gamePlay{GamePlayCategory}, abTest{AbTestCategory}, analytics{AnalyticsTestCategory},
        leaderboard{LeaderboardCategory};
    c.ReadOnly("ItemName", [this] { return ItemName(); }, build);
    c.ReadOnly("BuildNumber", [this] { return BuildNumber(); }, build);
    c.ReadOnly("BuildParameters", [this] { return BuildParameters(); }, build);
    c.ReadOnly("BundleIdentifier", [this] { return BundleIdentifier(); }, player);
    c.ReadOnly("BundleVersion", [this] { return BundleVersion(); }, player);
    c.ReadOnly("BundleVersionCode", [this] { return BundleVersionCode(); }, player);
    c.Action("ClearPreferences", [this] { ClearPreferences(); }, device);
    c.ReadOnly("PlayerId", [this] { return PlayerId(); }, gamePlay);
    c.ReadOnly("ConnectedServer", [this] { return ConnectedServer(); }, gamePlay);
    // The console's integer is 64 bits wide and is narrowed to 32 here, as in the other editable
    // fields: 4294967297 would arrive as 1.
    c.Integer("Level", [this] { return Level(); }, [this](std::int64_t v) { SetLevel(static_cast<std::int32_t>(v)); },
              gamePlay);
    c.Integer("AbTestId", [this] { return AbTestId(); },
              [this](std::int64_t v) { SetAbTestId(static_cast<std::int32_t>(v)); }, abTest,
              DisplayNameAttribute{"ABTestId"}, SortAttribute{4});
    c.Integer("AbTestGroup", [this] { return AbTestGroup(); },
              [this](std::int64_t v) { SetAbTestGroup(static_cast<std::int32_t>(v)); }, abTest,
              DisplayNameAttribute{"ABTestGroup"}, SortAttribute{5});
    // Sends whatever the two fields above read at that moment, so both are to be edited before
    // this action is used.
    c.Action("UpdateAbTest", [this] { UpdateAbTest(); }, abTest, DisplayNameAttribute{"Update AbTest"},
             SortAttribute{6});
    c.Action("ClearAbTest", [this] { ClearAbTest(); }, abTest, DisplayNameAttribute{"Clear AbTest"}, SortAttribute{7});
    c.Action("SendStringAndIntParameter", [this] { SendStringAndIntParameter(); }, analytics);
    c.Action("SendOnlyStringParameter", [this] { SendOnlyStringParameter(); }, analytics);
    c.ReadOnly("IsEngineAnalyticsEnabled", [this] { return IsEngineAnalyticsEnabled(); }, analytics);
    c.ReadOnly("LeagueData", [this] { return LeagueData(); }, leaderboard);
    c.Integer("League", [this] { return League(); }, [this](std::int64_t v) { SetLeague(static_cast<std::int32_t>(v)); },
              leaderboard);
    c.Integer("PositionInTheLeague", [this] { return PositionInTheLeague(); },
              [this](std::int64_t v) { SetPositionInTheLeague(static_cast<std::int32_t>(v)); }, leaderboard);
}

std::string DebugOptions::ItemName() const { return Models::BuildJobBuffer::ItemName; }
std::string DebugOptions::BuildNumber() const { return Models::BuildJobBuffer::BuildNumber; }
// The replacement is done on the returned copy: "a=1,b=2" becomes two lines, and the build
// constant keeps its commas.
std::string DebugOptions::BuildParameters() const { return ReplaceAll(Models::BuildJobBuffer::BuildParameters, ",", "\n"); }

std::string DebugOptions::BundleIdentifier() const { return Engine::SystemInfo::PackageIdentifier(); }
std::string DebugOptions::BundleVersion() const { return Models::ProjectSettingsBuffer::BundleVersion; }
std::string DebugOptions::BundleVersionCode() const { return Models::ProjectSettingsBuffer::BundleVersionCode; }

void DebugOptions::ClearPreferences() { DeleteEveryKeyAndQuit(); }

// Static, so the callback in SendAbTest can call it without holding an object. The keys are
// deleted before the quit is requested.
void DebugOptions::DeleteEveryKeyAndQuit() {
    Engine::PreferencesStore::Main().DeleteAll();
    Engine::FrameLoop::Main().RequestQuit();
}

std::string DebugOptions::PlayerId() const {
    const std::int64_t id = ZorbetGM::ZorGm::PlayerId();
    // An id of 0 counts as not yet known and is shown as the placeholder text.
    return id == 0 ? NotInitializedText : std::to_string(id);
}

// The first piece is made a std::string because two string literals cannot be joined with "+".
std::string DebugOptions::ConnectedServer() const { return std::string("GM") + " : " + ZorbetGM::ZorGm::ZorGmTrackerUrl; }

std::int32_t DebugOptions::Level() const { return StatsReady() ? PlayerData::Instance().PlayerLevel() : 0; }
void DebugOptions::SetLevel(std::int32_t value) {
    if (StatsReady()) PlayerData::Instance().SetPlayerLevel(value);
}

std::int32_t DebugOptions::AbTestId() const {
    // The configuration is asked for on each call and not kept, so the field starts to work as
    // soon as one exists.
    auto* config = ZorbetGM::ZorGm::Config();
    return config ? config->AbTestId() : 0;
}
void DebugOptions::SetAbTestId(std::int32_t value) {
    if (auto* config = ZorbetGM::ZorGm::Config()) config->SetAbTestId(value);
}
std::int32_t DebugOptions::AbTestGroup() const {
    auto* config = ZorbetGM::ZorGm::Config();
    return config ? config->AbTestGroup() : 0;
}
void DebugOptions::SetAbTestGroup(std::int32_t value) {
    if (auto* config = ZorbetGM::ZorGm::Config()) config->SetAbTestGroup(value);
}

void DebugOptions::UpdateAbTest() { SendAbTest(AbTestId(), AbTestGroup()); }
// Sends the pair 0, 0 but leaves the id and group in the configuration as they are; only the
// service is told.
void DebugOptions::ClearAbTest() { SendAbTest(0, 0); }

// Shared end of UpdateAbTest and ClearAbTest. Without a reporting client it returns before
// anything is sent or deleted. Otherwise the outcome is known only in the callback, so the wipe
// must stay there: placed after the call, it would also run for a failed update.
void DebugOptions::SendAbTest(std::int32_t abTestId, std::int32_t abTestGroup) {
    auto* reporting = ZorbetGM::ZorGm::Reporting();
    if (!reporting) {
        Engine::Log::Warning("[DebugOptions]: the GM client is not running; the A/B test is not sent");
        return;
    }
    // Captures nothing, so it does not depend on this object or on the arguments still being alive
    // when it runs.
    reporting->UpdateAbTestAttributes(abTestId, abTestGroup, [](bool success) {
        if (success) {
            DeleteEveryKeyAndQuit();
        } else {
            Engine::Log::Warning("[DebugOptions]: the A/B test update failed; nothing was deleted");
        }
    });
}

// The two test events differ in their second parameter: an integer here, a string in
// SendOnlyStringParameter.
void DebugOptions::SendStringAndIntParameter() {
    ZorbetAnalytics::ZorAnalyticsController::Report(
        "Test Event 1", std::nullopt, ZorbetAnalytics::Parameters{{"TestKey1", "TestValue1"}, {"TestKey2", 33}});
}

void DebugOptions::SendOnlyStringParameter() {
    ZorbetAnalytics::ZorAnalyticsController::Report(
        "Test Event 2", std::nullopt, ZorbetAnalytics::Parameters{{"TestKey1", "TestValue1"}, {"TestKey2", "TestValue2"}});
}

std::string DebugOptions::IsEngineAnalyticsEnabled() const {
    return Engine::Sdk::EngineAnalytics::Enabled() ? "True" : "False";
}

// Walks from the panel navigation to the game-over panel to its leaderboard table, and returns an
// empty text as soon as one link is absent.
std::string DebugOptions::LeagueData() const {
    auto* panels = ZorbetNavigation::Nav::Panel();
    // The definition is checked before GetPanelView is called, so no view is requested for a panel
    // that is not defined.
    if (!panels || !panels->Definitions().ContainsKey(Models::GameContentTypes::GameOverPanel)) return {};
    // The cast gives null when the view is of another type, which then counts as having no table.
    auto* panel = dynamic_cast<UI::GameOverPanel*>(panels->GetPanelView(Models::GameContentTypes::GameOverPanel));
    auto* table = panel ? panel->LeaderboardTableElement() : nullptr;
    if (!table) return {};
    std::string text;
    // Each block begins and ends with a line break, so two leagues in a row are separated by one
    // blank line.
    for (const auto& league : table->LeagueData()) {
        text += "\nLeague Name: " + league.LeagueName;
        text += "\nTotal Competitors: " + std::to_string(league.PlayerCount);
        text += "\nMin Progress: " + std::to_string(league.MINProgressAmount);
        text += "\nMax Progress: " + std::to_string(league.MAXProgressAmount) + "\n";
    }
    return text;
}

std::int32_t DebugOptions::League() const { return StatsReady() ? PlayerData::Instance().LeaderboardLeagueIndex() : 0; }
void DebugOptions::SetLeague(std::int32_t value) {
    if (StatsReady()) PlayerData::Instance().SetLeaderboardLeagueIndex(value);
}
std::int32_t DebugOptions::PositionInTheLeague() const {
    return StatsReady() ? PlayerData::Instance().LeaderboardPosition() : 0;
}
void DebugOptions::SetPositionInTheLeague(std::int32_t value) {
    if (StatsReady()) PlayerData::Instance().SetLeaderboardPosition(value);
}

// Tells both kinds of listener about one change: first those of the typed event, which get this
// object by reference, then those of the console's interface, which get it as an untyped pointer.
void DebugOptions::OnPropertyChanged(const std::string& propertyName) {
    DebugOptionsPropertyChanged.Raise(*this, propertyName);
    _propertyChanged.Raise(this, propertyName);
}

}  // namespace Game::Scripts
