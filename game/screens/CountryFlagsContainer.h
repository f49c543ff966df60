// CountryFlagsContainer: the shared data asset of country flag pictures (sprite paths) by
// lower-case country code, with a default flag for codes it does not hold. LeaderboardData is
// the league table's (empty) data asset.
#pragma once

#include <string>

#include "engine/assets/DataAsset.h"
#include "foundation/SerializableDictionary.h"

namespace Game::Scripts::Models::Leaderboards {

class CountryFlagsDictionary : public ZorbetUtils::SerializableDictionary<std::string, std::string> {};

class CountryFlagsContainer : public Engine::DataAsset {
public:
    void Serialize(Engine::FieldVisitor& v) override {
        v.Field("_defaultFlag", _defaultFlag);
        v.Field("_flags", _flags);
    }

    CountryFlagsDictionary& Flags() { return _flags; }
    const std::string& DefaultFlag() const { return _defaultFlag; }
    void SetDefaultFlag(std::string flag) { _defaultFlag = std::move(flag); }

    // The flag of a code (any case); an empty code is reported and looked up as "NaN"; a code
    // the map lacks gives the default flag.
    std::string GetFlag(const std::string& countryCode) const;
    // A uniformly random code of the map (empty when it holds none).
    std::string GetRandomCountryCode() const;

private:
    std::string _defaultFlag;
    CountryFlagsDictionary _flags;
};

class LeaderboardData : public Engine::DataAsset {};

}  // namespace Game::Scripts::Models::Leaderboards
