/*
 * Finds flag sprite paths in the serialized map by country code and draws random codes from the
 * same map.
 */
#include "game/screens/CountryFlagsContainer.h"

#include <algorithm>
#include <cctype>

#include "engine/assets/ComponentRegistry.h"
#include "engine/platform/Log.h"
#include "game/screens/ScreenRandom.h"

namespace Game::Scripts::Models::Leaderboards {

// The code is lowered but the map's keys are not, so keys must be stored in lower case: "DE" finds
// "de", and an empty code ends up as "nan".
std::string CountryFlagsContainer::GetFlag(const std::string& countryCode) const {
    std::string code = countryCode;
    if (code.empty()) {
        Engine::Log::Error("Country Code is NULL or EMPTY!!!");
        code = "NaN";
    }
    std::transform(code.begin(), code.end(), code.begin(), [](unsigned char c) { return std::tolower(c); });
    if (auto flag = _flags.TryGetValue(code)) return *flag;
    return _defaultFlag;
}

std::string CountryFlagsContainer::GetRandomCountryCode() const {
    // Returns early so that no index is drawn for an empty list.
    if (_flags.Count() == 0) return {};
    auto keys = _flags.Keys();
    return keys[static_cast<std::size_t>(Helpers::ScreenRandom::Range(0, static_cast<int>(keys.size())))];
}

}  // namespace Game::Scripts::Models::Leaderboards

TW_REGISTER_DATA_ASSET(Game::Scripts::Models::Leaderboards::CountryFlagsContainer);
TW_REGISTER_DATA_ASSET(Game::Scripts::Models::Leaderboards::LeaderboardData);
