// DebugOptions: the game's page in the debug console. Build and device facts, the GM connection,
// the player's level and league, and buttons that change the A/B-test assignment, send test
// analytics events and wipe the local data.
//
// Each member is declared to the console with its annotations (category, display name, sort
// priority); read-only properties become labels, read/write ones fields, actions buttons. One
// instance exists (Current()), made on first use; an application-start hook (OnStartup)
// registers it with the console.
//
// Wiping the data (ClearPreferences, and UpdateAbTest / ClearAbTest once the service accepted the
// new assignment) deletes every key of the preferences store and then asks the application to
// quit; a failed A/B-test update deletes nothing and the game keeps running.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/sdk/DebugOptionContainer.h"

namespace Game::Scripts {

class DebugOptions : public Engine::Sdk::NotifyPropertyChanged {
public:
    // The thin wrappers over the console's annotations.
    using DisplayNameAttribute = Engine::Sdk::DisplayNameAttribute;
    using SortAttribute = Engine::Sdk::SortAttribute;
    using IncrementAttribute = Engine::Sdk::IncrementAttribute;
    using NumberRangeAttribute = Engine::Sdk::NumberRangeAttribute;

    static constexpr const char* BuildJobCategory = "BuildJob Informations";
    static constexpr const char* PlayerSettingsCategory = "Player Settings Informations";
    static constexpr const char* DeviceCategory = "Device Options";
    static constexpr const char* GamePlayCategory = "GamePlay";
    static constexpr const char* AbTestCategory = "AbTest";
    static constexpr const char* AnalyticsTestCategory = "AnalyticsTest";
    static constexpr const char* LeaderboardCategory = "Leaderboard";
    static constexpr const char* NotInitializedText = "Not Initialized yet.";

    static DebugOptions& Current();
    // Registers Current() with the main debug console (the application-start hook).
    static void OnStartup();

    DebugOptions();

    // "BuildJob Informations"
    std::string ItemName() const;
    std::string BuildNumber() const;
    std::string BuildParameters() const;  // every "," as a line break
    // "Player Settings Informations"
    std::string BundleIdentifier() const;
    std::string BundleVersion() const;
    std::string BundleVersionCode() const;
    // "Device Options"
    void ClearPreferences();
    // "GamePlay"
    std::string PlayerId() const;
    std::string ConnectedServer() const;
    std::int32_t Level() const;
    void SetLevel(std::int32_t value);
    // "AbTest": the GM configuration's assignment, changed in memory only (0 while there is
    // no configuration; a change is then dropped).
    std::int32_t AbTestId() const;
    void SetAbTestId(std::int32_t value);
    std::int32_t AbTestGroup() const;
    void SetAbTestGroup(std::int32_t value);
    void UpdateAbTest();
    void ClearAbTest();
    // "AnalyticsTest"
    void SendStringAndIntParameter();
    void SendOnlyStringParameter();
    std::string IsEngineAnalyticsEnabled() const;
    // "Leaderboard". Level, League and PositionInTheLeague read 0 and drop edits until the
    // game's stat store is set up.
    std::string LeagueData() const;
    std::int32_t League() const;
    void SetLeague(std::int32_t value);
    std::int32_t PositionInTheLeague() const;
    void SetPositionInTheLeague(std::int32_t value);

    // The members as the console sees them.
    const std::shared_ptr<Engine::Sdk::DebugOptionContainer>& Container() const { return _container; }

    // Raised by OnPropertyChanged (no setter calls it), in both forms.
    Engine::Event<DebugOptions&, const std::string&> DebugOptionsPropertyChanged;
    Engine::Event<const void*, const std::string&>& PropertyChanged() override { return _propertyChanged; }
    void OnPropertyChanged(const std::string& propertyName);

private:
    void SendAbTest(std::int32_t abTestId, std::int32_t abTestGroup);
    static void DeleteEveryKeyAndQuit();

    std::shared_ptr<Engine::Sdk::DebugOptionContainer> _container;
    Engine::Event<const void*, const std::string&> _propertyChanged;
};

}  // namespace Game::Scripts
