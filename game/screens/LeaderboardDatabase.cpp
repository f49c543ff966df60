/*
 * Picks the name and flag path for a table row, fixed for the player and random for a competitor.
 * Draws are independent, so a name can appear twice in the table.
 */
#include "game/screens/LeaderboardDatabase.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "game/screens/ScreenRandom.h"

namespace CpiTemplate::ZorbetFakeLeaderboard::Scripts {

const std::vector<std::string> LeaderboardDatabase::names = {
    "Luke",    "Marianna", "Wilson", "Annabel", "Marshall", "Dawson", "Anderson", "Jake",   "Ainsley", "Jacqueline",
    "Pierre",  "Princess", "Ireland", "Sam",    "Maximo",   "David",  "Hannah",   "Kristin", "Lia",    "Christine"};

std::string LeaderboardDatabase::GetName(bool isPlayer) const {
    if (isPlayer) return "YOU";
    // The list size is passed as the upper end, so the index stays valid only while Range excludes
    // that end.
    return names[static_cast<std::size_t>(Game::Scripts::Helpers::ScreenRandom::Range(0, static_cast<int>(names.size())))];
}

std::string LeaderboardDatabase::GetFlag(bool isPlayer) const {
    if (!_countryFlagsContainer) return {};
    auto& flags = *_countryFlagsContainer;
    if (isPlayer) return flags.GetFlag("row");
    // With no flags listed there is no country code to draw, so the default is used.
    if (flags.Flags().Count() == 0) return flags.DefaultFlag();
    return flags.GetFlag(flags.GetRandomCountryCode());
}

}  // namespace CpiTemplate::ZorbetFakeLeaderboard::Scripts

TW_REGISTER_COMPONENT(CpiTemplate::ZorbetFakeLeaderboard::Scripts::LeaderboardDatabase);
