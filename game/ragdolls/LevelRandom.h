// LevelRandom: the random choices of gameplay inside a level (an enemy's lunge target). The
// generator is seeded afresh whenever a level is created, from the level's asset path and the
// game's seed (the --seed option; 1 by default), so a level makes the same choices whatever was
// played before it in the process, and another seed makes other ones.
#pragma once

#include <cstdint>
#include <string>

namespace Game::Scripts::Helpers {

struct LevelRandom {
    static void SetGameSeed(std::uint32_t seed);
    static std::uint32_t GameSeed();
    // Seeds the generator for the level made from `levelPath` ("Levels/Level_3").
    static void BeginLevel(const std::string& levelPath);
    // A whole number from minInclusive to maxExclusive - 1 (minInclusive when the range is empty).
    static int Range(int minInclusive, int maxExclusive);
};

}  // namespace Game::Scripts::Helpers
