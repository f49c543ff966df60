// ZorAnalyticsController: the one entry point through which the game reports named events with
// optional parameters. It raises ReportSent; one connector per analytics service forwards each
// report in that service's form. It also reports two standard events: "FirstOpen", once the GM
// client is initialized in the installation's first session, and "FirstLevelCompleted", once
// per installation (preferences key "gmFirstLevelCompleted").
//
//   ZorAnalyticsController::Report("Test Event 1", std::nullopt, Parameters{{"TestKey1", "TestValue1"}});
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Liveness.h"
#include "bridges/SupportedAnalyticsTools.h"
#include "bridges/ZorAnalyticsConnectorBase.h"
#include "engine/core/Component.h"
#include "engine/core/Event.h"

namespace ZorbetAnalytics {

class ZorAnalyticsController : public Engine::Component {
public:
    static constexpr const char* FirstLevelCompletedKey = "gmFirstLevelCompleted";
    static constexpr const char* LegacyFirstLevelCompletedKey = "facebookFirstLevelCompleted";

    ZorAnalyticsController();
    ~ZorAnalyticsController() override;

    static void Report(const std::string& eventName, std::optional<float> valueToSum = std::nullopt,
                       const std::optional<Parameters>& parameters = std::nullopt);
    static void ReportFirstLevelCompleted();

    static Engine::Event<const std::string&, std::optional<float>, const std::optional<Parameters>&>& ReportSent();
    static Engine::Event<>& AnalyticsControllerInitialized();
    static const ZorbetLog::ZorLog& Log();

    ZorAnalyticsConnectorBase* Connector(SupportedAnalyticsTools tool) const;

    void Awake() override;

private:
    std::map<SupportedAnalyticsTools, std::unique_ptr<ZorAnalyticsConnectorBase>> _connectors;
    Engine::Liveness _alive;
};

}  // namespace ZorbetAnalytics
