// game/stats: the player's persistent data. PlayerData declares the game's stats with their
// defaults and limits (Stats, handed to PlayerStats::Initialize) and offers them as typed
// properties that read and write through PlayerStats.
#pragma once

#include <cstdint>

#include "game/stats/PlayerStats.h"
#include "game/stats/StatDictionary.h"

namespace Game::Scripts::Models {

struct StatKeys {
    static constexpr const char* CurrencyAmount = "CurrencyAmount";
    static constexpr const char* PlayerLevel = "PlayerLevel";
    static constexpr const char* Vibration = "Vibration";
    static constexpr const char* SoundEnabled = "SoundEnabled";
    static constexpr const char* FirstLevelCompleted = "FirstLevelCompleted";
    static constexpr const char* LeaderboardLeagueTypeIndex = "LeaderboardLeagueTypeIndex";
    static constexpr const char* LeaderboardPosition = "LeaderboardPosition";
    static constexpr const char* TutorialPlayed = "TutorialPlayed";
};

class PlayerData {
public:
    // The one instance, made on first use.
    static PlayerData& Instance();

    // A model with the game's default registry (tests make their own).
    PlayerData();

    // The game's stats in their order: CurrencyAmount, PlayerLevel, FirstLevelCompleted,
    // TutorialPlayed, Vibration, SoundEnabled, LeaderboardLeagueTypeIndex, LeaderboardPosition.
    Plugins::QenStats::StatDictionary Stats;
    // Temporary stats; nothing fills or reads it.
    Plugins::QenStats::StatDictionary TmpStats;

    std::int32_t CurrencyAmount() const;
    void SetCurrencyAmount(std::int32_t value);
    std::int32_t PlayerLevel() const;
    void SetPlayerLevel(std::int32_t value);
    bool FirstLevelCompleted() const;
    void SetFirstLevelCompleted(bool value);
    bool TutorialPlayed() const;
    void SetTutorialPlayed(bool value);
    bool Vibration() const;
    void SetVibration(bool value);
    bool SoundEnabled() const;
    void SetSoundEnabled(bool value);
    std::int32_t LeaderboardLeagueIndex() const;
    void SetLeaderboardLeagueIndex(std::int32_t value);
    std::int32_t LeaderboardPosition() const;
    void SetLeaderboardPosition(std::int32_t value);
};

}  // namespace Game::Scripts::Models
