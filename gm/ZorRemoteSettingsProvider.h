// ZorRemoteSettingsProvider: the reader of remote settings, named values the GM service delivers
// so that a released game can be tuned without an update. A start completes online (delivered
// with the GM initialization) or offline (from a stored copy); each completion raises
// RemoteSettingsReceived at once and Initialized one physics step of game time later.
//
//   ZorGm::RemoteSettings()->DoAfterInitialized([] { ... });
//   int n = ZorGm::RemoteSettings()->GetInt("coins", 3);
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/Liveness.h"
#include "engine/core/Event.h"
#include "foundation/Json.h"
#include "foundation/ZorLog.h"

namespace ZorbetGM {

class ZorRemoteSettingsProvider {
public:
    static constexpr const char* InitializationTaskKey = "gmRemoteSettingsInitialization";

    ZorRemoteSettingsProvider();
    virtual ~ZorRemoteSettingsProvider() = default;
    ZorRemoteSettingsProvider(const ZorRemoteSettingsProvider&) = delete;
    ZorRemoteSettingsProvider& operator=(const ZorRemoteSettingsProvider&) = delete;

    bool IsInitialized() const { return _isInitialized; }
    bool IsRemoteSettingsReceived() const { return _isRemoteSettingsReceived; }

    // Raised one physics step's length of game time after each completion (settings received).
    Engine::Event<bool>& Initialized() { return _initialized; }
    // Raised at once on each completion (settings received).
    Engine::Event<bool>& RemoteSettingsReceived() { return _remoteSettingsReceived; }

    // Runs `action` now when initialized, else once at the next Initialized.
    void DoAfterInitialized(std::function<void()> action);
    // Completes a start (for implementations).
    void SetRemoteSettingsReceived(bool isSuccess);

    virtual bool HasKey(const std::string& key) = 0;
    virtual std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) = 0;
    virtual float GetFloat(const std::string& key, float defaultValue) = 0;
    virtual bool GetBool(const std::string& key, bool defaultValue) = 0;
    virtual std::string GetString(const std::string& key, const std::string& defaultValue) = 0;
    virtual ZorbetUtils::JsonDict GetObject(const std::string& key, const ZorbetUtils::JsonDict& defaultValue) = 0;

    // The list under `key`, each element converted to T by the general conversion (elements
    // that do not convert are skipped); a copy of the default when nothing converts, the key is
    // absent or the value is not a list. T: int32, int64, float, double, bool or std::string.
    template <typename T>
    std::vector<T> GetArray(const std::string& key, const std::vector<T>& defaultValue) {
        std::optional<ZorbetUtils::JsonList> list = GetList(key);
        if (!list) return defaultValue;
        std::vector<T> out;
        for (const auto& element : *list)
            if (auto converted = ConvertElement<T>(element)) out.push_back(std::move(*converted));
        return out.empty() ? defaultValue : out;
    }

    const ZorbetLog::ZorLog& Log() const { return _log; }

    // The general conversion of one JSON value to T; none when it does not convert.
    template <typename T>
    static std::optional<T> ConvertElement(const ZorbetUtils::JsonValue& v);

protected:
    // The list under `key` for GetArray; none (after any log line the implementation writes)
    // when the default is to be used.
    virtual std::optional<ZorbetUtils::JsonList> GetList(const std::string& key) = 0;

private:
    static std::optional<std::int64_t> ToInt64(const ZorbetUtils::JsonValue& v);
    static std::optional<double> ToDouble(const ZorbetUtils::JsonValue& v);
    static std::optional<bool> ToBool(const ZorbetUtils::JsonValue& v);

    ZorbetLog::ZorLog _log;
    bool _isInitialized = false;
    bool _isRemoteSettingsReceived = false;
    Engine::Event<bool> _initialized;
    Engine::Event<bool> _remoteSettingsReceived;
    Engine::Liveness _alive;
};

template <typename T>
std::optional<T> ZorRemoteSettingsProvider::ConvertElement(const ZorbetUtils::JsonValue& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (v.IsNull()) return std::nullopt;
        return v.ToText();
    } else if constexpr (std::is_same_v<T, bool>) {
        return ToBool(v);
    } else if constexpr (std::is_integral_v<T>) {
        auto n = ToInt64(v);
        if (!n || *n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            *n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(*n);
    } else if constexpr (std::is_floating_point_v<T>) {
        auto d = ToDouble(v);
        if (!d) return std::nullopt;
        return static_cast<T>(*d);
    } else {
        static_assert(std::is_same_v<T, void>, "GetArray: unsupported element type");
    }
}

}  // namespace ZorbetGM
