/*
 * Draws whole numbers from one shared generator, seeded from the random device on first use.
 */
#include "game/screens/ScreenRandom.h"

#include <random>

namespace Game::Scripts::Helpers {

namespace {
std::mt19937& Generator() {
    static std::mt19937 generator{std::random_device{}()};
    return generator;
}
}  // namespace

int ScreenRandom::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The distribution includes both ends, hence the -1: Range(0, 3) gives 0, 1 or 2.
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(Generator());
}

void ScreenRandom::Seed(std::uint32_t seed) { Generator().seed(seed); }

}  // namespace Game::Scripts::Helpers
