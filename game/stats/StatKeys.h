// The stats component's catalogue of predefined stat names: stats a title may register with
// PlayerStats under these keys. This game registers none of them (its own names are
// Game::Scripts::Models::StatKeys) and nothing reads them; they are kept so every title that
// uses the component spells a shared stat the same way. Each constant equals its own name.
#pragma once

#include <array>
#include <string_view>

namespace Plugins::QenStats::Models {

struct StatKeys {
    static constexpr const char* GemAmount = "GemAmount";
    static constexpr const char* LifeAmount = "LifeAmount";
    static constexpr const char* HighScore = "HighScore";
    static constexpr const char* LastScore = "LastScore";
    static constexpr const char* BestTime = "BestTime";
    static constexpr const char* TotalCurrencyEarned = "TotalCurrencyEarned";
    static constexpr const char* TotalCurrencySpent = "TotalCurrencySpent";
    static constexpr const char* LevelsCompleted = "LevelsCompleted";
    static constexpr const char* LevelsFailed = "LevelsFailed";
    static constexpr const char* SessionCount = "SessionCount";
    static constexpr const char* TotalPlayTime = "TotalPlayTime";
    static constexpr const char* FirstSessionDate = "FirstSessionDate";
    static constexpr const char* LastSessionDate = "LastSessionDate";
    static constexpr const char* DaysPlayed = "DaysPlayed";
    static constexpr const char* DailyRewardDay = "DailyRewardDay";
    static constexpr const char* LastDailyRewardDate = "LastDailyRewardDate";
    static constexpr const char* RewardedAdsWatched = "RewardedAdsWatched";
    static constexpr const char* InterstitialAdsShown = "InterstitialAdsShown";
    static constexpr const char* NoAdsPurchased = "NoAdsPurchased";
    static constexpr const char* PurchaseCount = "PurchaseCount";
    static constexpr const char* MusicEnabled = "MusicEnabled";
    static constexpr const char* NotificationsEnabled = "NotificationsEnabled";
    static constexpr const char* SelectedSkin = "SelectedSkin";
    static constexpr const char* RateUsShown = "RateUsShown";

    // Every name of the catalogue, in the order above.
    static constexpr std::array<std::string_view, 24> All{
        GemAmount,         LifeAmount,         HighScore,
        LastScore,         BestTime,           TotalCurrencyEarned,
        TotalCurrencySpent, LevelsCompleted,   LevelsFailed,
        SessionCount,      TotalPlayTime,      FirstSessionDate,
        LastSessionDate,   DaysPlayed,         DailyRewardDay,
        LastDailyRewardDate, RewardedAdsWatched, InterstitialAdsShown,
        NoAdsPurchased,    PurchaseCount,      MusicEnabled,
        NotificationsEnabled, SelectedSkin,    RateUsShown,
    };
};

}  // namespace Plugins::QenStats::Models
