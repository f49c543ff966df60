// ScreenRandom: the random draws of the screens (rewards, coin bursts, league climbs, names and
// flags), from one generator that tests may seed.
#pragma once

#include <cstdint>

namespace Game::Scripts::Helpers {

struct ScreenRandom {
    // A whole number from minInclusive to maxExclusive - 1 (minInclusive when the range is empty).
    static int Range(int minInclusive, int maxExclusive);
    static void Seed(std::uint32_t seed);
};

}  // namespace Game::Scripts::Helpers
