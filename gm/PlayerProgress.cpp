/*
 * Measures how long a game step runs and turns steps into JSON and back. The stopwatch collects
 * seconds as a double, and SaveDuration moves them into the whole seconds of stepDuration, which
 * is what gets stored; a stretch not yet saved is absent from the JSON. Sets are written as two
 * parallel arrays, and the readers throw on the first bad value, so a caller gets a complete set
 * or none.
 */
#include "gm/PlayerProgress.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/time/Time.h"

namespace ZorbetGM {

double ProgressStopwatch::Now() const { return _now ? _now() : Engine::Time::RealtimeSinceStartup(); }

void ProgressStopwatch::Start() {
    // A second Start while running changes nothing; resetting _startedAt here would lose the time
    // since the first one.
    if (_running) return;
    _running = true;
    _startedAt = Now();
}

void ProgressStopwatch::Stop() {
    if (!_running) return;
    // Stretches add up: started at 10, stopped at 14, started at 20 and read at 23 gives 4 + 3 = 7
    // seconds.
    _accumulated += Now() - _startedAt;
    _running = false;
}

void ProgressStopwatch::Reset() {
    // A running stretch is dropped, not added; Start is needed to measure again.
    _running = false;
    _accumulated = 0;
}

double ProgressStopwatch::ElapsedSeconds() const {
    return _accumulated + (_running ? Now() - _startedAt : 0.0);
}

void PlayerProgress::SaveDuration() {
    // Stopping first fixes the reading, so no time passes between it and the reset.
    _stopwatch.Stop();
    const double s = _stopwatch.ElapsedSeconds();
    double r = std::round(s);
    // std::round takes halves away from zero, so exact halves are redone through the half value:
    // 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
    if (std::fabs(s - std::trunc(s)) == 0.5) r = 2.0 * std::round(s / 2.0);
    // The sum is made in double, which holds every int32 exactly, so a total past the int32
    // maximum is capped instead of overflowing.
    const double sum = static_cast<double>(stepDuration) + r;
    stepDuration = sum > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                                   : static_cast<std::int32_t>(sum);
    _stopwatch.Reset();
}

void PlayerProgress::Serialize(Engine::FieldVisitor& v) {
    v.Field("stepName", stepName);
    v.Field("stepCount", stepCount);
    v.Field("stepDuration", stepDuration);
    v.Field("status", status);
}

nlohmann::ordered_json PlayerProgress::ToJson() const {
    nlohmann::ordered_json j;
    j["stepName"] = stepName;
    j["stepCount"] = stepCount;
    j["stepDuration"] = stepDuration;
    j["status"] = status;
    return j;
}

PlayerProgress PlayerProgress::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) throw std::runtime_error("a progress record is not a JSON object");
    PlayerProgress p;
    auto integer = [&](const char* key, std::int32_t& out) {
        // An absent field keeps its default of 0, but null is not an integer and throws.
        if (!j.contains(key)) return;
        const auto& v = j[key];
        if (!v.is_number_integer()) throw std::runtime_error(std::string("field \"") + key + "\" is not an integer");
        // Reading 64 bits first lets a value such as 3000000000 reach the range check instead of
        // being cut to 32 bits.
        const auto n = v.get<std::int64_t>();
        if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
            throw std::runtime_error(std::string("field \"") + key + "\" is out of range");
        out = static_cast<std::int32_t>(n);
    };
    if (j.contains("stepName")) {
        if (!j["stepName"].is_string()) throw std::runtime_error("field \"stepName\" is not a string");
        p.stepName = j["stepName"].get<std::string>();
    }
    integer("stepCount", p.stepCount);
    integer("stepDuration", p.stepDuration);
    integer("status", p.status);
    return p;
}

std::string PlayerProgressCollection::ToJsonText() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& p : ProgressList) list.push_back(p.ToJson());
    nlohmann::ordered_json j;
    j["ProgressList"] = std::move(list);
    return j.dump();
}

std::string ProgressSetToJson(const ProgressSet& set) {
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    nlohmann::ordered_json values = nlohmann::ordered_json::array();
    for (const auto& [key, progress] : set) {
        keys.push_back(key);
        values.push_back(progress.ToJson());
    }
    nlohmann::ordered_json j;
    j["m_keys"] = std::move(keys);
    j["m_values"] = std::move(values);
    return j.dump();
}

ProgressSet ProgressSetFromJson(const std::string& text) {
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw std::runtime_error("not a JSON object");
    if (!j.contains("m_keys") || !j["m_keys"].is_array()) throw std::runtime_error("\"m_keys\" is not an array");
    if (!j.contains("m_values") || !j["m_values"].is_array()) throw std::runtime_error("\"m_values\" is not an array");
    const auto& keys = j["m_keys"];
    const auto& values = j["m_values"];
    // The loop indexes both arrays with one i, so equal lengths keep values[i] within bounds.
    if (keys.size() != values.size()) throw std::runtime_error("\"m_keys\" and \"m_values\" differ in length");
    ProgressSet set;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (!keys[i].is_string()) throw std::runtime_error("\"m_keys\" holds a value that is not a string");
        try {
            set.Set(keys[i].get<std::string>(), PlayerProgress::FromJson(values[i]));
        } catch (const std::runtime_error& e) {
            // Adds the position to the record's own message, as in "m_values"[2]: field "status"
            // is not an integer.
            throw std::runtime_error("\"m_values\"[" + std::to_string(i) + "]: " + e.what());
        }
    }
    return set;
}

}  // namespace ZorbetGM
