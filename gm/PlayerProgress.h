// PlayerProgress: one measured step of the game ("GameStart" or a level such as "L001"), and
// PlayerProgressCollection, the record that wraps the steps sent in one report.
//
// JSON of a step, fields in this order and no white space:
//   {"stepName":"L001","stepCount":1,"stepDuration":42,"status":1}
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Serialization.h"
#include "foundation/SerializableDictionary.h"

namespace ZorbetGM {

// An elapsed-time counter on the engine's real time, or on another source of seconds.
class ProgressStopwatch {
public:
    using Source = double (*)();
    ProgressStopwatch() = default;
    explicit ProgressStopwatch(Source now) : _now(now) {}

    void Start();
    void Stop();
    void Reset();
    bool IsRunning() const { return _running; }
    // Seconds measured so far, the running stretch included.
    double ElapsedSeconds() const;

private:
    Source _now = nullptr;  // none: the engine's real time
    double Now() const;
    bool _running = false;
    double _startedAt = 0;
    double _accumulated = 0;
};

class PlayerProgress {
public:
    std::string stepName;
    std::int32_t stepCount = 0;     // closed occurrences summed here; 0 while open
    std::int32_t stepDuration = 0;  // seconds, summed over the running stretches
    std::int32_t status = 0;        // 1 succeeded, 0 failed (and while open)

    PlayerProgress() = default;
    explicit PlayerProgress(std::string name) : stepName(std::move(name)) {}

    // stepName followed by the decimal status ("L0011", "GameStart1").
    std::string Key() const { return stepName + std::to_string(status); }

    ProgressStopwatch& Stopwatch() { return _stopwatch; }
    // Stops the stopwatch and adds its seconds, rounded to the nearest whole second (halves
    // to even), to stepDuration; then resets it.
    void SaveDuration();

    void Serialize(Engine::FieldVisitor& v);
    nlohmann::ordered_json ToJson() const;
    // Throws std::runtime_error naming the field when `j` is not a progress record.
    static PlayerProgress FromJson(const nlohmann::json& j);

    bool operator==(const PlayerProgress& o) const {
        return stepName == o.stepName && stepCount == o.stepCount && stepDuration == o.stepDuration && status == o.status;
    }

private:
    ProgressStopwatch _stopwatch;
};

using ProgressSet = ZorbetUtils::SerializableDictionary<std::string, PlayerProgress>;

struct PlayerProgressCollection {
    std::vector<PlayerProgress> ProgressList;

    void Serialize(Engine::FieldVisitor& v) { v.Field("ProgressList", ProgressList); }
    // {"ProgressList":[...]} without white space.
    std::string ToJsonText() const;
};

// A set as it is stored: {"m_keys":[...],"m_values":[...]} without white space.
std::string ProgressSetToJson(const ProgressSet& set);
// Reads a stored set; throws std::runtime_error saying what is wrong.
ProgressSet ProgressSetFromJson(const std::string& text);

}  // namespace ZorbetGM
