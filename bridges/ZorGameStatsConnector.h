// ZorGameStatsConnector: reports to the analytics SDK, which takes design events named by a
// hierarchical id: the event name followed by ":key_value" for the first four parameters. The SDK
// is initialized, with the GM player id as its user id, once the GM client is initialized;
// reports made before that wait and go out in order, after the SDK's initialization (so that a
// report made while the GM client announces itself, such as "FirstOpen", is not sent to an SDK
// that has not started).
#pragma once

#include <memory>
#include <vector>

#include "engine/core/Liveness.h"
#include "bridges/ZorAnalyticsConnectorBase.h"

namespace ZorbetAnalytics {

class ZorGameStatsConnector final : public ZorAnalyticsConnectorBase {
public:
    static constexpr std::size_t MaxParametersInId = 4;

    std::string ConnectorName() const override { return "GameStats"; }
    void InitializeConnector() override;
    void Report(const std::string& eventName, std::optional<float> valueToSum = std::nullopt,
                const std::optional<Parameters>& parameters = std::nullopt) override;

    // "Name:Key1_Value1:Key2_Value2..." (at most four parameters).
    static std::string EventId(const std::string& eventName, const std::optional<Parameters>& parameters);

    bool IsSdkInitialized() const { return _sdkInitialized; }

private:
    struct PendingReport {
        std::string eventName;
        std::optional<Parameters> parameters;
    };
    void Flush();

    bool _sdkInitialized = false;
    std::vector<PendingReport> _pending;
    Engine::Liveness _alive;
};

}  // namespace ZorbetAnalytics
