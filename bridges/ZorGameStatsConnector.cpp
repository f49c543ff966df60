/*
 * Queues each report and sends the queue as design events once both the GM client and the SDK are
 * ready. Report adds to the queue and calls Flush, which does nothing until then; the GM callback
 * starts the SDK and flushes what has gathered.
 */
#include "bridges/ZorGameStatsConnector.h"

#include "gm/ZorGm.h"

namespace ZorbetAnalytics {

void ZorGameStatsConnector::InitializeConnector() {
    // Subscribing comes first so that reports made while the GM client is still starting reach the
    // queue.
    ZorAnalyticsConnectorBase::InitializeConnector();
    Log().Debug("Waiting for Game Master to initialize.");
    Engine::Liveness::Watch alive = _alive;
    ZorbetGM::ZorGm::DoAfterInitialized([this, alive] {
        // The flag keeps a second announcement of the controller from starting the SDK twice.
        if (!alive.Alive() || _sdkInitialized) return;
        Log().Debug("Game Master initialized. Initializing the SDK.");
        Engine::Sdk::GameStatsSdk::SetCustomId(std::to_string(ZorbetGM::ZorGm::PlayerId()));
        Log().Debug("Starting  to initialize the SDK");
        Log().Debug(std::string("Initializing the ") + Engine::Sdk::GameStatsSdk::Name + " SDK.");
        Engine::Sdk::GameStatsSdk::Initialize();
        // Must be set before Flush, which otherwise returns without sending.
        _sdkInitialized = true;
        Flush();
    });
}

// Absent and empty parameters both give the bare event name, but an empty map also logs a hint.
std::string ZorGameStatsConnector::EventId(const std::string& eventName, const std::optional<Parameters>& parameters) {
    std::string id = eventName;
    if (!parameters) return id;
    if (parameters->empty()) {
        Log().Debug("You have tried to send an event with empty parameters dictionary in " + eventName +
                    " event. You either forgot to add keys in that dictionary, or unnecessarily added that parameter "
                    "variable.");
        return id;
    }
    std::size_t n = 0;
    for (const auto& [key, value] : *parameters) {
        // The first four parameters see n = 0 to 3 and are appended; a fifth sees 4 and ends the
        // loop, so it is left out of the id.
        if (n++ == MaxParametersInId) break;
        id += ":" + key + "_" + value.ToText();
    }
    return id;
}

void ZorGameStatsConnector::Report(const std::string& eventName, std::optional<float> valueToSum,
                                   const std::optional<Parameters>& parameters) {
    ZorAnalyticsConnectorBase::Report(eventName, valueToSum, parameters);
    _pending.push_back({eventName, parameters});
    Flush();
}

void ZorGameStatsConnector::Flush() {
    if (!_sdkInitialized || !ZorbetGM::ZorGm::IsInitialized()) return;
    std::vector<PendingReport> pending;
    // Swapping empties the member before sending, so a report added during the loop cannot
    // invalidate the iteration.
    pending.swap(_pending);
    for (const auto& p : pending) {
        const std::string id = EventId(p.eventName, p.parameters);
        Log().Debug("Sending design event to GameStats: " + id);
        Engine::Sdk::GameStatsSdk::NewDesignEvent(id);
    }
}

}  // namespace ZorbetAnalytics
