/*
 * Holds what the game reports to two analytics services in two function-local state objects that
 * live for the whole process. The static methods change that state and pass the reporting calls on
 * to SdkRecorder as a service name, a call name and text arguments. For the recorder, the values
 * of an event's parameter map become text through ParamValue::ToText, while the stored event keeps
 * them typed.
 */
#include "engine/sdk/AnalyticsSdk.h"

#include <charconv>
#include <mutex>

#include "engine/sdk/SdkRecorder.h"

namespace Engine::Sdk {

std::string ParamValue::ToText() const {
    switch (_kind) {
        case Kind::None: return {};
        case Kind::Bool: return _b ? "True" : "False";
        case Kind::Integer: return std::to_string(_i);
        case Kind::Float: {
            char buf[64];
            // With no precision given, to_chars writes the shortest digits that read back as the
            // same double, and no terminator, so r.ptr marks the end. A float was widened on
            // construction: 0.1f gives "0.10000000149011612".
            auto r = std::to_chars(buf, buf + sizeof buf, _d);
            return std::string(buf, r.ptr);
        }
        case Kind::Text: return _s;
    }
    return {};
}

bool ParamValue::operator==(const ParamValue& o) const {
    // Kinds are compared first, so the integer 1 and the float 1.0 are unequal.
    if (_kind != o._kind) return false;
    switch (_kind) {
        case Kind::None: return true;
        case Kind::Bool: return _b == o._b;
        case Kind::Integer: return _i == o._i;
        case Kind::Float: return _d == o._d;
        case Kind::Text: return _s == o._s;
    }
    return false;
}

namespace {

struct GameStatsState {
    bool initialized = false;
    std::string customId;
    std::vector<std::string> designEvents;
};
GameStatsState& GS() {
    static GameStatsState s;
    return s;
}

struct EngineState {
    bool enabled = true;
    std::vector<EngineAnalytics::CustomEventRecord> events;
};
EngineState& ES() {
    static EngineState s;
    return s;
}

}  // namespace

void GameStatsSdk::SetCustomId(const std::string& id) {
    GS().customId = id;
    SdkRecorder::Record({Name, "SetCustomId", {id}});
}

void GameStatsSdk::Initialize() {
    GS().initialized = true;
    SdkRecorder::Record({Name, "Initialize", {}});
}

void GameStatsSdk::NewDesignEvent(const std::string& eventId) {
    GS().designEvents.push_back(eventId);
    SdkRecorder::Record({Name, "NewDesignEvent", {eventId}});
}

bool GameStatsSdk::IsInitialized() { return GS().initialized; }
const std::string& GameStatsSdk::CustomId() { return GS().customId; }
std::vector<std::string> GameStatsSdk::DesignEvents() { return GS().designEvents; }
void GameStatsSdk::ResetForTests() { GS() = GameStatsState{}; }

bool EngineAnalytics::Enabled() { return ES().enabled; }
void EngineAnalytics::SetEnabled(bool enabled) { ES().enabled = enabled; }

void EngineAnalytics::CustomEvent(const std::string& name, const std::optional<Parameters>& parameters) {
    ES().events.push_back({name, parameters});
    // The name comes first, then "key=value" entries in map order: "win" with n = 3 gives {"win",
    // "n=3"}.
    std::vector<std::string> args{name};
    if (parameters)
        for (const auto& [k, v] : *parameters) args.push_back(k + "=" + v.ToText());
    SdkRecorder::Record({Name, "CustomEvent", std::move(args)});
}

std::vector<EngineAnalytics::CustomEventRecord> EngineAnalytics::CustomEvents() { return ES().events; }
void EngineAnalytics::ResetForTests() { ES() = EngineState{}; }

}  // namespace Engine::Sdk
