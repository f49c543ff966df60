// game/screens: the game's own screens around the navigation framework (loading, in-game HUD,
// game-over panel with the coin reward and the simulated league table), the coin counter and
// coin flight, the full-screen crossfade, and the number and colour helpers of every coin text.
//
// KiloFormatter: the compact number text of every coin label. From 10000 up a number is cut
// (never rounded up) to one decimal of thousands, millions, billions (and, for 64-bit numbers,
// trillions): 12345 -> "12.3K", 10099 -> "10K", 1990000 -> "1.9M". Below that it is grouped by
// thousands with full stops: 1500 -> "1.500", -9999 -> "-9.999".
#pragma once

#include <cstdint>
#include <string>

namespace Game::Scripts::Helpers {

struct KiloFormatter {
    static std::string KiloFormat(std::int32_t n);
    static std::string KiloFormat(std::int64_t n);
};

}  // namespace Game::Scripts::Helpers
