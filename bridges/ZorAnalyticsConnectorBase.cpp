/*
 * Links a connector to the controller in two steps: construction waits for
 * AnalyticsControllerInitialized, and that event runs InitializeConnector, which subscribes Report
 * to ReportSent. A derived class can hold back or extend either step.
 */
#include "bridges/ZorAnalyticsConnectorBase.h"

#include "bridges/ZorAnalyticsController.h"

namespace ZorbetAnalytics {

const ZorbetLog::ZorLog& ZorAnalyticsConnectorBase::Log() {
    static const ZorbetLog::ZorLog log("ZorAnalyticsConnectorBase", ZorbetLog::DebugLevels::Debug);
    return log;
}

ZorAnalyticsConnectorBase::ZorAnalyticsConnectorBase() {
    // A direct call here would run the base version, because the derived object is not built yet;
    // the deferred call reaches the override.
    _initialized = ZorAnalyticsController::AnalyticsControllerInitialized().Listen([this] { InitializeConnector(); });
}

void ZorAnalyticsConnectorBase::InitializeConnector() {
    Log().Debug("Connector for " + ConnectorName() + " initializing.");
    _listening = ZorAnalyticsController::ReportSent().Listen(
        [this](const std::string& name, std::optional<float> value, const std::optional<Parameters>& parameters) {
            Report(name, value, parameters);
        });
    Log().Debug(ConnectorName() + " Connector listening...");
}

void ZorAnalyticsConnectorBase::Report(const std::string&, std::optional<float>, const std::optional<Parameters>&) {
    Log().Debug("Trying to send custom event report with " + ConnectorName());
}

}  // namespace ZorbetAnalytics
