/*
 * Collects the device facts at construction and keeps the lasting ones in the preferences store,
 * which the property getters read directly, with no cached copy. Small typed helpers map optional
 * strings, flags and dates to store entries: a flag is 1 or 0, a date is text precise to the day.
 * The advertising id arrives later through a callback; OnAdvertisingId stores it and then raises a
 * process-wide event.
 */
#include "gm/ZorGmConfig.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "engine/platform/PreferencesStore.h"
#include "engine/platform/SystemInfo.h"
#include "foundation/DeviceUtility.h"
#include "gm/ZorGm.h"

namespace ZorbetGM {
namespace {

using namespace std::chrono;

const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

Engine::PreferencesStore& Store() { return Engine::PreferencesStore::Main(); }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts to unsigned char are needed because tolower is undefined for negative char values.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// None for a day the calendar lacks: 29 February is accepted for 2024 and refused for 2025. Years
// outside 1 to 9999 are refused as well.
std::optional<DateTime> MakeDate(int y, int m, int d) {
    year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok() || y < 1 || y > 9999) return std::nullopt;
    return DateTime::FromCivil(y, m, d);
}

}  // namespace

Engine::Event<>& ZorGmConfig::AdvertisingIdReceived() {
    static Engine::Event<> e;
    return e;
}

ZorGmConfig::ZorGmConfig(std::int32_t gameId, std::string secretKey)
    : _log("ZorGmConfig", ZorbetLog::DebugLevels::Debug), _gameId(gameId), _secretKey(std::move(secretKey)) {
    // The id is saved on the first run and reused later, so the installation keeps its identity
    // even if the device would report another id.
    _deviceId = SavedDeviceId();
    if (_deviceId.empty()) {
        _deviceId = ZorbetUtils::DeviceUtility::GetDeviceUniqueId();
        SetSavedDeviceId(_deviceId);
    }
    _language = Engine::SystemInfo::Language();
    _deviceModel = ZorbetUtils::DeviceUtility::GetDeviceModel();
    _deviceOs = ZorbetUtils::DeviceUtility::GetDeviceOs();
    // The presence of the key marks a returning installation; its value of 0 carries no meaning.
    // The launch date is written only on the first run, so UserAge counts from there.
    if (Store().Has(IsFirstTimeKey)) {
        _isFirstSession = false;
    } else {
        _isFirstSession = true;
        Store().SetInt(IsFirstTimeKey, 0);
        SetInitialLaunchTime(DateTime::UtcNow());
    }
    // The answer may come after this config is gone, so the callback tests the watch before it
    // touches this.
    Engine::Liveness::Watch alive = _alive;
    Engine::SystemInfo::RequestAdvertisingIdentifierAsync(
        [this, alive](const std::string& id, bool trackingEnabled, const std::string&) {
            if (!alive.Alive()) return;
            OnAdvertisingId(id, trackingEnabled);
        });
}

void ZorGmConfig::OnAdvertisingId(const std::string& id, bool trackingEnabled) {
    _log.Debug("Advertising Id Received. Id: " + id + ", TrackingEnabled: " + (trackingEnabled ? "True" : "False"));
    IsAdvertisingIdReceived = true;
    // The zero id counts as no id: a stored one is deleted and no event is raised.
    // IsAdvertisingIdReceived is already true, which tells this answer from one still pending.
    if (id == Engine::SystemInfo::ZeroAdvertisingId) {
        SetAdvertisingId(std::nullopt);
        return;
    }
    // Stored before the event, so subscribers can read it through AdvertisingId().
    SetAdvertisingId(id);
    AdvertisingIdReceived().Raise();
}

std::int32_t ZorGmConfig::PlatformId() const { return ZorGm::SimulatePlatform; }

float ZorGmConfig::ClientVersion() const {
    const std::string& text = Engine::SystemInfo::AppVersion();
    if (!Engine::SystemInfo::IsPlainDecimal(text)) return 0.0f;
    return std::strtof(text.c_str(), nullptr);
}

std::int32_t ZorGmConfig::UserAge() const {
    const ZorbetUtils::TimeSpan age = DateTime::UtcNow() - InitialLaunchTime();
    // The stored date has no time of day, so a first launch late on 5 March counts as one day old
    // early on 7 March at the latest. A missing or unreadable date reads as now and gives 0.
    return static_cast<std::int32_t>(age.count() / DateTime::TicksPerDay);
}

std::string ZorGmConfig::SavedDeviceId() const { return Store().GetString(DeviceIdKey, ""); }
void ZorGmConfig::SetSavedDeviceId(const std::string& v) { Store().SetString(DeviceIdKey, v); }

std::optional<std::string> ZorGmConfig::GetOptional(const char* key) const {
    // Tells a missing key, which gives none, from a stored empty text.
    if (!Store().Has(key)) return std::nullopt;
    return Store().GetString(key, "");
}

void ZorGmConfig::SetOptional(const char* key, const std::optional<std::string>& v) {
    if (v) Store().SetString(key, *v);
    else Store().Delete(key);
}

bool ZorGmConfig::GetFlag(const char* key) const { return Store().GetInt(key, 0) == 1; }
void ZorGmConfig::SetFlag(const char* key, bool v) { Store().SetInt(key, v ? 1 : 0); }

DateTime ZorGmConfig::GetDate(const char* key) const {
    if (!Store().Has(key)) return DateTime::UtcNow();
    auto parsed = ParseLongDate(Store().GetString(key, ""));
    return parsed ? *parsed : DateTime::UtcNow();
}

void ZorGmConfig::SetDate(const char* key, DateTime t) { Store().SetString(key, FormatLongDate(t)); }

std::string ZorGmConfig::GetNonEmptyRefSource() const {
    auto s = RefSource();
    return s && !s->empty() ? *s : std::string("Organic");
}

std::string ZorGmConfig::FormatLongDate(DateTime t) {
    std::ostringstream out;
    // The month names are fixed English ones, so the text can be read back whatever the device
    // language is.
    out << t.Day() << ' ' << kMonths[t.Month() - 1] << ' ' << t.Year();
    return out.str();
}

std::optional<DateTime> ZorGmConfig::ParseLongDate(const std::string& text) {
    std::istringstream in(text);
    std::string a, b, c;
    in >> a >> b >> c;
    std::string extra;
    // At most three words are accepted; a fourth refuses the text.
    if (in >> extra) return std::nullopt;
    auto number = [](const std::string& s, int& out) {
        // Nine digits at most keep atoi within the range of int; signs and other characters are
        // refused.
        if (s.empty() || s.size() > 9) return false;
        for (char ch : s)
            if (!std::isdigit(static_cast<unsigned char>(ch))) return false;
        out = std::atoi(s.c_str());
        return true;
    };
    int d = 0, y = 0;
    // A single word can only be the ISO form; two words fail below, where the missing year is not
    // a number.
    if (!a.empty() && b.empty()) {
        // ISO form yyyy-mm-dd.
        int m = 0;
        if (a.size() != 10 || a[4] != '-' || a[7] != '-') return std::nullopt;
        if (!number(a.substr(0, 4), y) || !number(a.substr(5, 2), m) || !number(a.substr(8, 2), d)) return std::nullopt;
        return MakeDate(y, m, d);
    }
    if (!number(a, d) || !number(c, y)) return std::nullopt;
    for (int m = 0; m < 12; ++m)
        if (EqualsIgnoreCase(b, kMonths[m]) || (b.size() == 3 && EqualsIgnoreCase(b, std::string_view(kMonths[m], 3))))
            return MakeDate(y, m + 1, d);
    return std::nullopt;
}

}  // namespace ZorbetGM
