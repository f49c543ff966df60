// ZorGmRemoteSettings: the remote settings fed by the GM client. Online, they come with the GM
// initialization reply ("settings", a JSON object as text) and a copy of the text is kept under
// the preferences key "settings"; offline (the client is waiting for a connection or an attempt
// failed), the stored copy is read instead, so the game starts with the last known values. An
// offline start may be followed by an online one, which replaces the values.
#pragma once

#include "engine/core/Event.h"
#include "gm/InitializationStatus.h"
#include "gm/ZorGmGameSettings.h"
#include "gm/ZorRemoteSettingsProvider.h"

namespace ZorbetGM {

class ZorGmRemoteSettings final : public ZorRemoteSettingsProvider {
public:
    static constexpr const char* SettingsKey = "settings";

    ZorGmRemoteSettings();
    ~ZorGmRemoteSettings() override;

    bool HasKey(const std::string& key) override;
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue) override;
    float GetFloat(const std::string& key, float defaultValue) override;
    bool GetBool(const std::string& key, bool defaultValue) override;
    std::string GetString(const std::string& key, const std::string& defaultValue) override;
    ZorbetUtils::JsonDict GetObject(const std::string& key, const ZorbetUtils::JsonDict& defaultValue) override;

    // The current settings (empty before any arrived, or when the text was not a JSON object).
    const ZorbetUtils::JsonDict& Settings() const { return _settings; }

    // The typed reads of a value's text, as the getters do them (exposed for tests).
    static std::optional<std::int32_t> ParseInt(const std::string& text);
    static std::optional<float> ParseFloat(const std::string& text);
    static std::optional<bool> ParseBool(const std::string& text);

protected:
    std::optional<ZorbetUtils::JsonList> GetList(const std::string& key) override;

private:
    void QenGmOnInitialized(const ZorbetUtils::JsonDict& parameters, const ZorGmGameSettings& gameSettings);
    void QenGmOnStatusChanged(InitializationStatus status);
    void UnsubscribeAll();
    // The value under `key` when settings were received and hold it; logs when none arrived.
    const ZorbetUtils::JsonValue* Lookup(const std::string& key);
    void Adopt(const std::string& text);

    ZorbetUtils::JsonDict _settings;
    // Handles rather than tokens: this object lives in the GM client's process-wide state, which
    // may be destroyed at exit after the client's events, and a handle outlives its event.
    Engine::Subscription _initialized;
    Engine::Subscription _status;
};

}  // namespace ZorbetGM
