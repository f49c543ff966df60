/*
 * Passes reports to the engine's analytics service as custom events, unless the service is
 * disabled when the controller announces itself: then the base subscription is skipped and
 * IsListening stays false. The optional value is not sent, just the name and parameters.
 */
#include "bridges/ZorEngineAnalyticsConnector.h"

namespace ZorbetAnalytics {

void ZorEngineAnalyticsConnector::InitializeConnector() {
    if (!Engine::Sdk::EngineAnalytics::Enabled()) {
        Log().Error("The engine analytics service is disabled; enable it to receive reports.");
        return;
    }
    ZorAnalyticsConnectorBase::InitializeConnector();
}

void ZorEngineAnalyticsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                         const std::optional<Parameters>& parameters) {
    ZorAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    Log().Debug("Sending custom event to Engine Analytics: " + eventName);
    Engine::Sdk::EngineAnalytics::CustomEvent(eventName, parameters);
}

}  // namespace ZorbetAnalytics
