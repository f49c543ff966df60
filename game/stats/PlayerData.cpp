/*
 * Registers the player's stats with their types, limits and starting values, and forwards each
 * typed property to the static PlayerStats store. The accessors do not look at this object's own
 * Stats member: they act on whichever registry PlayerStats::Initialize adopted last. Until that
 * call they throw StatKeyNotFoundException, so the registry must be handed over before a property
 * is used.
 */
#include "game/stats/PlayerData.h"

#include <limits>

namespace Game::Scripts::Models {

using namespace Quenta::Plugins::QenStats::Models;
using Plugins::QenStats::PlayerStats;

namespace {
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
}

PlayerData& PlayerData::Instance() {
    // Lives until static destruction, which lets PlayerStats keep a bare pointer to its Stats.
    static PlayerData instance;
    return instance;
}

PlayerData::PlayerData() {
    // The arguments are minimum, maximum and starting value. The order of these calls is also the
    // order in which stats are loaded and saved.
    Stats.Emplace<IntStat>(StatKeys::CurrencyAmount, 0, kIntMax, 0);
    Stats.Emplace<IntStat>(StatKeys::PlayerLevel, 1, kIntMax, 1);
    Stats.Emplace<BoolStat>(StatKeys::FirstLevelCompleted, false);
    Stats.Emplace<BoolStat>(StatKeys::TutorialPlayed, false);
    Stats.Emplace<BoolStat>(StatKeys::Vibration, true);
    Stats.Emplace<BoolStat>(StatKeys::SoundEnabled, true);
    // Starts at -1, so the lower limit has to be -1 too.
    Stats.Emplace<IntStat>(StatKeys::LeaderboardLeagueTypeIndex, -1, kIntMax, -1);
    Stats.Emplace<IntStat>(StatKeys::LeaderboardPosition, 1, kIntMax, 1);
}

// The type argument in each accessor has to agree with the stat class registered above; change
// both together.
std::int32_t PlayerData::CurrencyAmount() const { return PlayerStats::Get<std::int32_t>(StatKeys::CurrencyAmount); }
void PlayerData::SetCurrencyAmount(std::int32_t v) { PlayerStats::Set<std::int32_t>(StatKeys::CurrencyAmount, v); }
std::int32_t PlayerData::PlayerLevel() const { return PlayerStats::Get<std::int32_t>(StatKeys::PlayerLevel); }
void PlayerData::SetPlayerLevel(std::int32_t v) { PlayerStats::Set<std::int32_t>(StatKeys::PlayerLevel, v); }
bool PlayerData::FirstLevelCompleted() const { return PlayerStats::Get<bool>(StatKeys::FirstLevelCompleted); }
void PlayerData::SetFirstLevelCompleted(bool v) { PlayerStats::Set<bool>(StatKeys::FirstLevelCompleted, v); }
bool PlayerData::TutorialPlayed() const { return PlayerStats::Get<bool>(StatKeys::TutorialPlayed); }
void PlayerData::SetTutorialPlayed(bool v) { PlayerStats::Set<bool>(StatKeys::TutorialPlayed, v); }
bool PlayerData::Vibration() const { return PlayerStats::Get<bool>(StatKeys::Vibration); }
void PlayerData::SetVibration(bool v) { PlayerStats::Set<bool>(StatKeys::Vibration, v); }
bool PlayerData::SoundEnabled() const { return PlayerStats::Get<bool>(StatKeys::SoundEnabled); }
void PlayerData::SetSoundEnabled(bool v) { PlayerStats::Set<bool>(StatKeys::SoundEnabled, v); }
std::int32_t PlayerData::LeaderboardLeagueIndex() const {
    return PlayerStats::Get<std::int32_t>(StatKeys::LeaderboardLeagueTypeIndex);
}
void PlayerData::SetLeaderboardLeagueIndex(std::int32_t v) {
    PlayerStats::Set<std::int32_t>(StatKeys::LeaderboardLeagueTypeIndex, v);
}
std::int32_t PlayerData::LeaderboardPosition() const { return PlayerStats::Get<std::int32_t>(StatKeys::LeaderboardPosition); }
void PlayerData::SetLeaderboardPosition(std::int32_t v) { PlayerStats::Set<std::int32_t>(StatKeys::LeaderboardPosition, v); }

}  // namespace Game::Scripts::Models
