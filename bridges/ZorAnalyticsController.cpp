/*
 * Turns static Report calls into a ReportSent event that the connectors listen to, so callers need
 * no controller instance. Awake creates the connectors first and raises
 * AnalyticsControllerInitialized last, because a connector subscribes in its constructor and would
 * miss an earlier announcement.
 */
#include "bridges/ZorAnalyticsController.h"

#include "bridges/ZorEngineAnalyticsConnector.h"
#include "bridges/ZorGameStatsConnector.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/platform/PreferencesStore.h"
#include "gm/ZorGm.h"

namespace ZorbetAnalytics {

// A function-local static is built on first use, so connectors and callers can reach the event
// whatever the initialization order.
Engine::Event<const std::string&, std::optional<float>, const std::optional<Parameters>&>& ZorAnalyticsController::ReportSent() {
    static Engine::Event<const std::string&, std::optional<float>, const std::optional<Parameters>&> e;
    return e;
}

Engine::Event<>& ZorAnalyticsController::AnalyticsControllerInitialized() {
    static Engine::Event<> e;
    return e;
}

const ZorbetLog::ZorLog& ZorAnalyticsController::Log() {
    static const ZorbetLog::ZorLog log("ZorAnalyticsController", ZorbetLog::DebugLevels::Debug);
    return log;
}

ZorAnalyticsController::ZorAnalyticsController() = default;
ZorAnalyticsController::~ZorAnalyticsController() = default;

void ZorAnalyticsController::Report(const std::string& eventName, std::optional<float> valueToSum,
                                    const std::optional<Parameters>& parameters) {
    ReportSent().Raise(eventName, valueToSum, parameters);
}

// The flag is stored before the report goes out: the first call finds 0, writes 1 and reports, and
// later calls find 1 and return.
void ZorAnalyticsController::ReportFirstLevelCompleted() {
    auto& store = Engine::PreferencesStore::Main();
    if (store.GetInt(FirstLevelCompletedKey, 0) == 1) return;
    store.SetInt(FirstLevelCompletedKey, 1);
    Report("FirstLevelCompleted");
}

// Returns null for a tool without a connector, which includes every tool before Awake. The
// controller keeps ownership.
ZorAnalyticsConnectorBase* ZorAnalyticsController::Connector(SupportedAnalyticsTools tool) const {
    auto it = _connectors.find(tool);
    return it == _connectors.end() ? nullptr : it->second.get();
}

void ZorAnalyticsController::Awake() {
    Engine::World::DontDestroyOnLoad(&GetSceneObject());
    _connectors[SupportedAnalyticsTools::EngineAnalytics] = std::make_unique<ZorEngineAnalyticsConnector>();
    _connectors[SupportedAnalyticsTools::GameStats] = std::make_unique<ZorGameStatsConnector>();
    Log().Debug("Initializing the controller.");
    auto& store = Engine::PreferencesStore::Main();
    // An installation that carries the legacy key counts as having reported already, so
    // ReportFirstLevelCompleted returns early for it.
    if (store.Has(LegacyFirstLevelCompletedKey)) {
        Log().Debug(std::string("Replacing the legacy first-level key \"") + LegacyFirstLevelCompletedKey + "\" with \"" +
                    FirstLevelCompletedKey + "\".");
        store.SetInt(FirstLevelCompletedKey, 1);
    }
    // The GM callback can outlive this component, so it checks the watch first and does not
    // capture this.
    Engine::Liveness::Watch alive = _alive;
    ZorbetGM::ZorGm::DoAfterInitialized([alive] {
        if (!alive.Alive()) return;
        if (ZorbetGM::ZorGm::Config() && ZorbetGM::ZorGm::Config()->IsFirstSession()) Report("FirstOpen");
    });
    AnalyticsControllerInitialized().Raise();
}

}  // namespace ZorbetAnalytics

TW_REGISTER_COMPONENT(ZorbetAnalytics::ZorAnalyticsController);
