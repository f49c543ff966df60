// ZorEngineAnalyticsConnector: reports to the engine's own analytics service as custom events
// with the whole parameter map. Silent when that service is switched off.
#pragma once

#include "bridges/ZorAnalyticsConnectorBase.h"

namespace ZorbetAnalytics {

class ZorEngineAnalyticsConnector final : public ZorAnalyticsConnectorBase {
public:
    std::string ConnectorName() const override { return "Engine Analytics"; }
    void InitializeConnector() override;
    void Report(const std::string& eventName, std::optional<float> valueToSum = std::nullopt,
                const std::optional<Parameters>& parameters = std::nullopt) override;
};

}  // namespace ZorbetAnalytics
