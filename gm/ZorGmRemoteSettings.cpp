/*
 * Fills one dictionary, _settings, from JSON text and serves the typed getters from it. The text
 * comes from the GM initialization reply or, once the client waits for a connection or has failed,
 * from the copy in the preferences store. Both event handlers set the dictionary first and then
 * report whether settings were received. The getters read through Lookup, which gives nothing
 * until settings count as received.
 */
#include "gm/ZorGmRemoteSettings.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "engine/core/Strings.h"
#include "engine/platform/PreferencesStore.h"
#include "gm/ZorGm.h"

namespace ZorbetGM {

using Engine::Trim;

ZorGmRemoteSettings::ZorGmRemoteSettings() {
    _initialized = ZorGm::Initialized().Listen(
        [this](const ZorbetUtils::JsonDict& p, const ZorGmGameSettings& g) { QenGmOnInitialized(p, g); });
    _status = ZorGm::StatusChanged().Listen([this](InitializationStatus s) { QenGmOnStatusChanged(s); });
}

ZorGmRemoteSettings::~ZorGmRemoteSettings() = default;

void ZorGmRemoteSettings::UnsubscribeAll() {
    _initialized.Reset();
    _status.Reset();
}

// Replaces the whole dictionary instead of merging, so a key missing from the new text is gone
// afterwards.
void ZorGmRemoteSettings::Adopt(const std::string& text) {
    ZorbetUtils::JsonValue parsed;
    try {
        parsed = ZorbetUtils::Json::Deserialize(text);
    } catch (const ZorbetUtils::JsonError& e) {
        Log().Error(std::string("The remote settings text can't be read: ") + e.what());
    }
    if (parsed.IsDict()) {
        _settings = parsed.AsDict();
    } else {
        // Not an object: no settings are known, which reads like an empty set.
        if (!parsed.IsNull() || !text.empty()) Log().Error("The remote settings text is not a JSON object.");
        _settings.clear();
    }
}

void ZorGmRemoteSettings::QenGmOnInitialized(const ZorbetUtils::JsonDict& parameters, const ZorGmGameSettings&) {
    // Both subscriptions end first, so a later offline status can't put the stored copy over what
    // the service sent.
    UnsubscribeAll();
    auto it = parameters.find(SettingsKey);
    if (it == parameters.end()) {
        Log().Debug("Server did NOT return any RemoteSettings");
        SetRemoteSettingsReceived(false);
        return;
    }
    const std::string text = it->second.ToText();
    Adopt(text);
    Engine::PreferencesStore::Main().SetString(SettingsKey, text);
    SetRemoteSettingsReceived(true);
}

void ZorGmRemoteSettings::QenGmOnStatusChanged(InitializationStatus status) {
    if (status != InitializationStatus::WaitingToConnectInternet && status != InitializationStatus::Failed) return;
    // Drops the status subscription but keeps _initialized: the stored copy is read at most once,
    // and a later online reply can still replace it.
    _status.Reset();
    auto& store = Engine::PreferencesStore::Main();
    const bool stored = store.Has(SettingsKey);
    if (stored) Adopt(store.GetString(SettingsKey));
    SetRemoteSettingsReceived(stored);
}

// The pointer leads into _settings, so it must not be kept across an Adopt, which replaces the
// contents.
const ZorbetUtils::JsonValue* ZorGmRemoteSettings::Lookup(const std::string& key) {
    if (!IsRemoteSettingsReceived()) {
        Log().Error("QenRemoteSettings did NOT received!");
        return nullptr;
    }
    auto it = _settings.find(key);
    return it == _settings.end() ? nullptr : &it->second;
}

bool ZorGmRemoteSettings::HasKey(const std::string& key) { return Lookup(key) != nullptr; }

std::optional<std::int32_t> ZorGmRemoteSettings::ParseInt(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(s.c_str(), &end, 10);
    // Parsing in long long makes range errors visible: 3000000000 fits there but exceeds INT32_MAX
    // and gives nothing. The end check refuses leftovers, so "12.5" stops at the point and is not
    // read as 12.
    if (errno != 0 || *end != '\0' || n < INT32_MIN || n > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(n);
}

std::optional<float> ZorGmRemoteSettings::ParseFloat(const std::string& text) {
    std::string s = Trim(text);
    if (s.empty()) return std::nullopt;
    char* end = nullptr;
    float f = std::strtof(s.c_str(), &end);
    if (*end != '\0') return std::nullopt;
    return f;
}

std::optional<bool> ZorGmRemoteSettings::ParseBool(const std::string& text) {
    std::string s = Trim(text);
    // The cast is needed because tolower has undefined behaviour for a negative char.
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (s == "true") return true;
    if (s == "false") return false;
    return std::nullopt;
}

std::int32_t ZorGmRemoteSettings::GetInt(const std::string& key, std::int32_t defaultValue) {
    const auto* v = Lookup(key);
    // The default covers a missing key, not an unreadable value: with default 5, an absent key
    // gives 5 but the text "abc" gives 0. GetFloat and GetBool work the same way with 0.0 and
    // false.
    return v ? ParseInt(v->ToText()).value_or(0) : defaultValue;
}

float ZorGmRemoteSettings::GetFloat(const std::string& key, float defaultValue) {
    const auto* v = Lookup(key);
    return v ? ParseFloat(v->ToText()).value_or(0.0f) : defaultValue;
}

bool ZorGmRemoteSettings::GetBool(const std::string& key, bool defaultValue) {
    const auto* v = Lookup(key);
    return v ? ParseBool(v->ToText()).value_or(false) : defaultValue;
}

std::string ZorGmRemoteSettings::GetString(const std::string& key, const std::string& defaultValue) {
    const auto* v = Lookup(key);
    return v ? v->ToText() : defaultValue;
}

ZorbetUtils::JsonDict ZorGmRemoteSettings::GetObject(const std::string& key, const ZorbetUtils::JsonDict& defaultValue) {
    const auto* v = Lookup(key);
    // A value of the wrong kind gives the default here, unlike in the number and bool getters.
    return v && v->IsDict() ? v->AsDict() : defaultValue;
}

std::optional<ZorbetUtils::JsonList> ZorGmRemoteSettings::GetList(const std::string& key) {
    const auto* v = Lookup(key);
    if (!v) return std::nullopt;
    if (!v->IsList()) {
        Log().Error("Incoming object is NOT list!!!!");
        return std::nullopt;
    }
    return v->AsList();
}

}  // namespace ZorbetGM
