// ZorAnalyticsConnectorBase: forwards the analytics controller's reports to one analytics
// service in that service's form. A connector starts listening when the controller announces
// that it has initialized.
#pragma once

#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/sdk/AnalyticsSdk.h"
#include "foundation/ZorLog.h"

namespace ZorbetAnalytics {

using Parameters = Engine::Sdk::Parameters;
using ParamValue = Engine::Sdk::ParamValue;

class ZorAnalyticsConnectorBase {
public:
    ZorAnalyticsConnectorBase();
    virtual ~ZorAnalyticsConnectorBase() = default;
    ZorAnalyticsConnectorBase(const ZorAnalyticsConnectorBase&) = delete;
    ZorAnalyticsConnectorBase& operator=(const ZorAnalyticsConnectorBase&) = delete;

    // The service's display name, for log lines.
    virtual std::string ConnectorName() const = 0;
    // Subscribes Report to the controller's reports.
    virtual void InitializeConnector();
    virtual void Report(const std::string& eventName, std::optional<float> valueToSum = std::nullopt,
                        const std::optional<Parameters>& parameters = std::nullopt);

    bool IsListening() const { return _listening.Active(); }

    static const ZorbetLog::ZorLog& Log();

private:
    Engine::Subscription _initialized;
    Engine::Subscription _listening;
};

}  // namespace ZorbetAnalytics
