#include "game/ragdolls/LevelRandom.h"

#include <random>

namespace Game::Scripts::Helpers {

namespace {
struct State {
    std::uint32_t gameSeed = 1;
    std::mt19937 generator{1};
};
State& TheState() {
    static State state;
    return state;
}

// FNV-1a: the same number for the same path on every platform and run.
std::uint32_t PathHash(const std::string& path) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : path) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}
}  // namespace

void LevelRandom::SetGameSeed(std::uint32_t seed) { TheState().gameSeed = seed; }
std::uint32_t LevelRandom::GameSeed() { return TheState().gameSeed; }

void LevelRandom::BeginLevel(const std::string& levelPath) {
    State& s = TheState();
    std::seed_seq seq{s.gameSeed, PathHash(levelPath)};
    s.generator.seed(seq);
}

int LevelRandom::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // Plain modulo of the raw draw: the same numbers with every standard library (the bias is
    // below one in a hundred million for the few figures of a level).
    const auto span = static_cast<std::uint32_t>(maxExclusive - minInclusive);
    return minInclusive + static_cast<int>(TheState().generator() % span);
}

}  // namespace Game::Scripts::Helpers
