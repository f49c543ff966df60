// Stand-ins for the two analytics services the game reports to:
//   GameStatsSdk     - the analytics SDK: a custom user id, initialization, and design events
//                      named by a hierarchical id ("Level:Start:L001").
//   EngineAnalytics  - the engine's own analytics service: custom events with a name and a
//                      parameter map; it can be switched off.
// Both record every call through SdkRecorder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Engine::Sdk {

// One parameter value: none, a bool, an integer, a float or a text.
class ParamValue {
public:
    enum class Kind { None, Bool, Integer, Float, Text };

    ParamValue() = default;
    ParamValue(std::nullptr_t) {}
    ParamValue(bool b) : _kind(Kind::Bool), _b(b) {}
    ParamValue(int v) : _kind(Kind::Integer), _i(v) {}
    ParamValue(long v) : _kind(Kind::Integer), _i(v) {}
    ParamValue(long long v) : _kind(Kind::Integer), _i(v) {}
    ParamValue(float v) : _kind(Kind::Float), _d(v) {}
    ParamValue(double v) : _kind(Kind::Float), _d(v) {}
    ParamValue(std::string s) : _kind(Kind::Text), _s(std::move(s)) {}
    ParamValue(const char* s) : _kind(Kind::Text), _s(s ? s : "") {}

    Kind GetKind() const { return _kind; }
    bool IsNone() const { return _kind == Kind::None; }
    // Text form: "" for none, "True"/"False", decimal integers, the shortest float form, text.
    std::string ToText() const;

    bool operator==(const ParamValue& o) const;

private:
    Kind _kind = Kind::None;
    bool _b = false;
    std::int64_t _i = 0;
    double _d = 0;
    std::string _s;
};

// A parameter map in insertion order.
using Parameters = std::vector<std::pair<std::string, ParamValue>>;

class GameStatsSdk {
public:
    static constexpr const char* Name = "GameStats";
    static void SetCustomId(const std::string& id);
    static void Initialize();
    static void NewDesignEvent(const std::string& eventId);

    static bool IsInitialized();
    static const std::string& CustomId();
    // The design-event ids received, in order.
    static std::vector<std::string> DesignEvents();
    static void ResetForTests();
};

class EngineAnalytics {
public:
    static constexpr const char* Name = "EngineAnalytics";
    struct CustomEventRecord {
        std::string name;
        std::optional<Parameters> parameters;  // none when the caller gave no parameter map
    };

    static bool Enabled();
    static void SetEnabled(bool enabled);
    // An event with its parameter map as the caller gave it: none and an empty map stay apart.
    static void CustomEvent(const std::string& name, const std::optional<Parameters>& parameters);

    static std::vector<CustomEventRecord> CustomEvents();
    static void ResetForTests();
};

}  // namespace Engine::Sdk
