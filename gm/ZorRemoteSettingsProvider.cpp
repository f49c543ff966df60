/*
 * Signals when a start of the remote settings has completed and converts loosely typed JSON values
 * to numbers and booleans. SetRemoteSettingsReceived sets its two flags and raises their events in
 * two steps, and DoAfterInitialized waits for the second. The converters serve ConvertElement,
 * which narrows ToInt64's result to the requested type; an empty result means that the value does
 * not convert.
 */
#include "gm/ZorRemoteSettingsProvider.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "engine/core/Strings.h"
#include "foundation/CoroutineController.h"

namespace ZorbetGM {

using Engine::Trim;

namespace {

// Rounds to the nearest integer, halves to even.
double RoundHalfEven(double d) {
    double r = std::round(d);
    // std::round takes halves away from zero, so they are redone at half size: 2.5 becomes 2 *
    // round(1.25) = 2, and 3.5 becomes 2 * round(1.75) = 4.
    if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::round(d / 2.0);
    return r;
}

}  // namespace

ZorRemoteSettingsProvider::ZorRemoteSettingsProvider()
    : _log("ZorRemoteSettingsProvider", ZorbetLog::DebugLevels::Info) {}

void ZorRemoteSettingsProvider::DoAfterInitialized(std::function<void()> action) {
    if (_isInitialized) {
        action();
        return;
    }
    // Shared because the listener needs the token to unsubscribe itself, yet the token gets its
    // value only once Subscribe has returned.
    auto token = std::make_shared<Engine::EventToken>();
    Engine::Liveness::Watch alive = _alive;
    *token = _initialized.Subscribe([this, alive, token, action = std::move(action)](bool) {
        if (!alive.Alive()) return;
        _initialized.Unsubscribe(*token);
        action();
    });
}

// A failed start also ends in _isInitialized, so that flag means the start is over, not that
// settings arrived; isSuccess carries the difference.
void ZorRemoteSettingsProvider::SetRemoteSettingsReceived(bool isSuccess) {
    _isRemoteSettingsReceived = isSuccess;
    _remoteSettingsReceived.Raise(isSuccess);
    Engine::Liveness::Watch alive = _alive;
    ZorbetCoroutine::CoroutineController::DoAfterFixedUpdate(
        [this, alive, isSuccess] {
            if (!alive.Alive()) return;
            _isInitialized = true;
            _initialized.Raise(isSuccess);
        },
        std::string(InitializationTaskKey), /*ignoreTimeScale=*/false);
}

std::optional<std::int64_t> ZorRemoteSettingsProvider::ToInt64(const ZorbetUtils::JsonValue& v) {
    switch (v.GetType()) {
        case ZorbetUtils::JsonValue::Type::Integer: return v.AsInteger();
        case ZorbetUtils::JsonValue::Type::Bool: return v.AsBool() ? 1 : 0;
        case ZorbetUtils::JsonValue::Type::Float: {
            double r = RoundHalfEven(v.AsFloat());
            // The bounds lie just inside the 64-bit range of about 9.22e18, which keeps the cast
            // defined.
            if (!std::isfinite(r) || r < -9.2e18 || r > 9.2e18) return std::nullopt;
            return static_cast<std::int64_t>(r);
        }
        case ZorbetUtils::JsonValue::Type::String: {
            std::string s = Trim(v.AsString());
            if (s.empty()) return std::nullopt;
            char* end = nullptr;
            errno = 0;
            long long n = std::strtoll(s.c_str(), &end, 10);
            // The whole text must be a number in range: "12" converts, while "12abc" and "1.5" do
            // not.
            if (errno != 0 || *end != '\0') return std::nullopt;
            return n;
        }
        default: return std::nullopt;
    }
}

std::optional<double> ZorRemoteSettingsProvider::ToDouble(const ZorbetUtils::JsonValue& v) {
    switch (v.GetType()) {
        case ZorbetUtils::JsonValue::Type::Integer: return static_cast<double>(v.AsInteger());
        case ZorbetUtils::JsonValue::Type::Float: return v.AsFloat();
        case ZorbetUtils::JsonValue::Type::Bool: return v.AsBool() ? 1.0 : 0.0;
        case ZorbetUtils::JsonValue::Type::String: {
            std::string s = Trim(v.AsString());
            if (s.empty()) return std::nullopt;
            char* end = nullptr;
            double d = std::strtod(s.c_str(), &end);
            // Exponents are accepted, so "1e3" gives 1000, but trailing text rejects the value.
            if (*end != '\0') return std::nullopt;
            return d;
        }
        default: return std::nullopt;
    }
}

// Numbers are true unless zero, but text must spell the word: " TRUE " gives true, while the
// string "1" gives none.
std::optional<bool> ZorRemoteSettingsProvider::ToBool(const ZorbetUtils::JsonValue& v) {
    switch (v.GetType()) {
        case ZorbetUtils::JsonValue::Type::Bool: return v.AsBool();
        case ZorbetUtils::JsonValue::Type::Integer: return v.AsInteger() != 0;
        case ZorbetUtils::JsonValue::Type::Float: return v.AsFloat() != 0.0;
        case ZorbetUtils::JsonValue::Type::String: {
            std::string s = Trim(v.AsString());
            // The unsigned cast matters because std::tolower is undefined for negative char
            // values.
            for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (s == "true") return true;
            if (s == "false") return false;
            return std::nullopt;
        }
        default: return std::nullopt;
    }
}

}  // namespace ZorbetGM
