// SupportedAnalyticsTools: the analytics services the game reports to, one connector each.
#pragma once

namespace ZorbetAnalytics {

enum class SupportedAnalyticsTools : int {
    GameStats = 0,
    EngineAnalytics = 1,
};

}  // namespace ZorbetAnalytics
