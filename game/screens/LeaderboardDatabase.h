// LeaderboardDatabase: names and flags for the rows of the simulated league table. The player is
// "YOU" under the flag "row"; competitors get a random name of the list and a random flag.
#pragma once

#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/Component.h"
#include "game/screens/CountryFlagsContainer.h"

namespace CpiTemplate::ZorbetFakeLeaderboard::Scripts {

class LeaderboardDatabase : public Engine::Component {
public:
    std::string TypeName() const override { return "LeaderboardDatabase"; }
    void Serialize(Engine::FieldVisitor& v) override {
        v.Field("_countryFlagsContainer", _countryFlagsContainer);
        v.Field("_playerCountryCode", _playerCountryCode);
    }

    static const std::vector<std::string> names;

    const std::string& PlayerCountryCode() const { return _playerCountryCode; }
    void SetPlayerCountryCode(std::string code) { _playerCountryCode = std::move(code); }

    std::string GetName(bool isPlayer) const;
    // A sprite path.
    std::string GetFlag(bool isPlayer) const;

    void SetCountryFlagsContainer(std::shared_ptr<::Game::Scripts::Models::Leaderboards::CountryFlagsContainer> c) {
        _countryFlagsContainer.Reset(std::move(c));
    }

private:
    Engine::AssetRef<::Game::Scripts::Models::Leaderboards::CountryFlagsContainer> _countryFlagsContainer;
    std::string _playerCountryCode;
};

}  // namespace CpiTemplate::ZorbetFakeLeaderboard::Scripts
