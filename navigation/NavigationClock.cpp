/*
 * Turns the frame loop's clock reading into UTC by adding the time elapsed since a stored anchor;
 * the anchor and the last answer are shared by all callers.
 */
#include "navigation/NavigationClock.h"

#include <algorithm>
#include <cmath>

#include "engine/time/FrameLoop.h"

namespace ZorbetNavigation {

ZorbetUtils::DateTime NavigationClock::UtcNow() {
    static const Engine::IClock* anchorClock = nullptr;
    static double anchorReading = 0;
    static ZorbetUtils::DateTime anchorUtc;
    static ZorbetUtils::DateTime lastAnswer;
    const Engine::IClock& clock = Engine::FrameLoop::Main().Clock();
    double now = clock.Now();
    // A new clock (or one set back) starts a new anchor, so time never runs backwards.
    if (&clock != anchorClock || now < anchorReading) {
        anchorClock = &clock;
        anchorReading = now;
        // When the calendar time lies behind the last answer, counting goes on from that answer.
        anchorUtc = std::max(ZorbetUtils::DateTime::UtcNow(), lastAnswer);
    }
    // Measured from the anchor, not the previous call, so rounding does not add up: readings of
    // 5.0 at the anchor and 7.5 now give 2.5 seconds of ticks.
    auto elapsed = static_cast<std::int64_t>(std::llround((now - anchorReading) * ZorbetUtils::DateTime::TicksPerSecond));
    ZorbetUtils::DateTime result = anchorUtc;
    result.ticks += elapsed;
    lastAnswer = result;
    return result;
}

}  // namespace ZorbetNavigation
