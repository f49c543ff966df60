/*
 * Keeps the player's stats in a registry in memory and moves them to and from the preferences
 * store. Initialize adopts the registry, then for each entry either loads the stored value or
 * writes the default. After that, changes only mark a stat dirty, and SaveDirtyStats writes the
 * marked ones when the periodic task, a pause or a quit calls it. PopulateFromStore and
 * SaveToStore choose the stored form by the stat's type and must stay mirror images of each other.
 */
#include "game/stats/PlayerStats.h"

#include <charconv>
#include <cstdlib>
#include <sstream>

#include "foundation/CoroutineController.h"

namespace Plugins::QenStats {

using namespace Quenta::Plugins::QenStats::Models;
using ZorbetLog::DebugLevels;

namespace {

// Not owned; null means the process's main store is used.
Engine::PreferencesStore* g_store = nullptr;

// Text for log messages. Floats get the stream's default six significant digits, so 1234567 shows
// as 1.23457e+06, while the store receives the full value.
std::string Show(const StatValue& v) {
    struct Visitor {
        std::string operator()(std::int32_t x) const { return std::to_string(x); }
        std::string operator()(std::int64_t x) const { return std::to_string(x); }
        std::string operator()(float x) const {
            std::ostringstream os;
            os << x;
            return os.str();
        }
        std::string operator()(bool x) const { return x ? "True" : "False"; }
        std::string operator()(const std::string& x) const { return x; }
        std::string operator()(const DateTime& x) const { return x.ToString(); }
    };
    return std::visit(Visitor{}, v);
}

bool ParseInt64(const std::string& text, std::int64_t& out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, out);
    // The whole text must be one number: "12a" stops before the end, and an empty, overflowing or
    // space-led text is refused too. Callers must ignore out on false, since "12a" still sets it
    // to 12.
    return ec == std::errc() && ptr == end && !text.empty();
}

std::string CultureName() {
    for (const char* var : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable that is set and not empty wins; the result only goes into the warning
        // text.
        if (v && *v) return v;
    }
    return "Invariant Language (Invariant Country)";
}

void WarnDate(const std::string& statKey) {
    PlayerStats::Log().Warning(statKey + " can not be represented as string with current language info. Culture: " +
                               CultureName());
}

}  // namespace

BaseStat& Detail::RegistryAccess::Require(StatDictionary* stats, const std::string& key) {
    // A read or write before Initialize is reported as a missing key rather than dereferencing
    // null.
    if (!stats) throw StatKeyNotFoundException(key);
    return stats->At(key);
}

const ZorbetLog::ZorLog& PlayerStats::Log() {
    static const ZorbetLog::ZorLog log("PlayerStats", DebugLevels::Info);
    return log;
}

const ZorbetLog::ZorLog& TempStats::Log() {
    static const ZorbetLog::ZorLog log("TempStats", DebugLevels::Info);
    return log;
}

void PlayerStats::SetStore(Engine::PreferencesStore* store) { g_store = store; }

// Resolved on each call, so SetStore also affects later saves, but values are loaded only in
// Initialize; set the store before that.
Engine::PreferencesStore& PlayerStats::Store() { return g_store ? *g_store : Engine::PreferencesStore::Main(); }

bool PlayerStats::HasStat(const std::string& statKey) { return _stats && _stats->ContainsKey(statKey); }

void PlayerStats::Initialize(StatDictionary& stats) {
    _stats = &stats;
    Engine::PreferencesStore& store = Store();
    for (std::size_t i = 0; i < stats.Count(); ++i) {
        const std::string name = stats.KeyAt(i);
        // A default is written straight away, without waiting for the stat to become dirty.
        if (!store.Has(name))
            SaveToStore(name, stats.ValueAt(i)->GetStatType());
        else
            PopulateFromStore(name);
    }
    ZorbetCoroutine::CoroutineController::StartCoroutine(
        ZorbetCoroutine::RoutineKind(SavePlayerStatsCoroutine(15), "PlayerStats", "SavePlayerStatsCoroutine"));
}

std::size_t PlayerStats::IndexOf(const std::string& statKey) {
    // The registry's name lookup gives the stat but not its position, which SetAt needs.
    for (std::size_t i = 0; i < _stats->Count(); ++i)
        if (_stats->KeyAt(i) == statKey) return i;
    throw StatKeyNotFoundException(statKey);
}

void PlayerStats::PopulateFromStore(const std::string& statKey) {
    static const char* kPrefix = "PopulateFromStore";
    std::size_t index = IndexOf(statKey);
    // Copying the shared pointer keeps the old stat, and the limits read from it, alive while its
    // entry is replaced.
    std::shared_ptr<BaseStat> old = _stats->ValueAt(index);
    const std::type_info& type = old->GetStatType();
    Log().Debug("Populating " + statKey);
    Engine::PreferencesStore& store = Store();
    auto loaded = [&](const std::string& value, bool lowerKey) {
        Log().Debug("Value " + value + (lowerKey ? " with key " : " with Key ") + statKey + " Loaded", kPrefix);
    };

    // Must come before the type checks: a structured stat is also a StringStat, and replacing it
    // with a plain one would lose its list, map or model. It is reloaded in place, so references
    // to the held value stay good.
    if (auto* s = dynamic_cast<StringStat*>(old.get()); s && s->IsStructured()) {
        std::string text = store.GetString(statKey);
        try {
            s->Reconstruct(text);
        } catch (const std::exception& e) {
            Log().Warning("The stored value of " + statKey + " could not be read (" + e.what() + "); the default is kept",
                          kPrefix);
            // The unreadable text stays in the store until this stat is next saved.
            return;
        }
        loaded(text, false);
        return;
    }
    if (type == typeid(std::int32_t)) {
        auto& o = dynamic_cast<IntStat&>(*old);
        // Limits come from the registered default, only the value from the store. The entry now
        // holds a new object, so pointers to the old stat no longer follow it.
        auto stat = std::make_shared<IntStat>(o.Min, o.Max, store.GetInt(statKey));
        _stats->SetAt(index, stat);
        loaded(Show(stat->Current()), false);
    } else if (type == typeid(float)) {
        auto& o = dynamic_cast<FloatStat&>(*old);
        auto stat = std::make_shared<FloatStat>(o.Min, o.Max, store.GetFloat(statKey));
        _stats->SetAt(index, stat);
        loaded(Show(stat->Current()), false);
    } else if (type == typeid(std::int64_t)) {
        auto& o = dynamic_cast<LongStat&>(*old);
        std::int64_t value = 0;
        std::string text = store.GetString(statKey);
        if (!ParseInt64(text, value)) {
            Log().Warning("The stored value of " + statKey + " is not a 64-bit integer; the default is kept", kPrefix);
            return;
        }
        auto stat = std::make_shared<LongStat>(o.Min, o.Max, value);
        _stats->SetAt(index, stat);
        loaded(Show(stat->Current()), true);
    } else if (type == typeid(std::string)) {
        auto stat = std::make_shared<StringStat>(store.GetString(statKey));
        _stats->SetAt(index, stat);
        loaded(Show(stat->Current()), false);
    } else if (type == typeid(bool)) {
        auto stat = std::make_shared<BoolStat>(store.GetInt(statKey) != 0);
        _stats->SetAt(index, stat);
        loaded(Show(stat->Current()), false);
    } else if (type == typeid(DateTime)) {
        std::int64_t ticks = 0;
        // The range is checked before the ticks are used, because DateTime's constructor throws
        // outside it. A stored "-1" parses but is refused here, and the default stays.
        if (!ParseInt64(store.GetString(statKey), ticks) || ticks < DateTime::MinTicks || ticks > DateTime::MaxTicks) {
            WarnDate(statKey);
            return;
        }
        auto stat = std::make_shared<DateStat>(ticks);
        _stats->SetAt(index, stat);
        loaded(DateTime(ticks).ToString(), true);
    } else {
        throw InvalidCastException("Wrong Type " + TypeFullName(type) + " in default player data dictionary ");
    }
}

void PlayerStats::SaveToStore(const std::string& statKey, const std::type_info& type) {
    static const char* kPrefix = "SaveToStore";
    BaseStat& stat = _stats->At(statKey);
    Engine::PreferencesStore& store = Store();
    auto saved = [&](const std::string& value) { Log().Debug("Value " + value + " with Key " + statKey + " Saved", kPrefix); };

    if (auto* s = dynamic_cast<StringStat*>(&stat); s && s->IsStructured()) {
        // The text already follows the held value, so it is stored as it is.
        store.SetString(statKey, s->Text());
        return;
    }
    if (type == typeid(std::int32_t)) {
        std::int32_t v = stat.Get<std::int32_t>();
        store.SetInt(statKey, v);
        saved(Show(v));
    } else if (type == typeid(float)) {
        float v = stat.Get<float>();
        store.SetFloat(statKey, v);
        saved(Show(v));
    } else if (type == typeid(std::string)) {
        std::string v = stat.Get<std::string>();
        store.SetString(statKey, v);
        saved(v);
    } else if (type == typeid(bool)) {
        bool v = stat.Get<bool>();
        // Stored as 1 or 0; loading treats any nonzero integer as true.
        store.SetInt(statKey, v ? 1 : 0);
        saved(Show(v));
    } else if (type == typeid(std::int64_t)) {
        std::int64_t v = stat.Get<std::int64_t>();
        // Kept as decimal text because the integer form carries only 32 bits; 3000000000 is stored
        // as "3000000000" and read back by ParseInt64.
        store.SetString(statKey, std::to_string(v));
        saved(Show(v));
    } else if (type == typeid(DateTime)) {
        auto* date = dynamic_cast<DateStat*>(&stat);
        if (!date) throw InvalidCastException("Wrong Type " + TypeFullName(type) + " in default player data dictionary ");
        std::int64_t ticks = date->Ticks();
        store.SetString(statKey, std::to_string(ticks));
        // The range decides only which message is logged, as the ticks are already stored;
        // DateTime(ticks) would throw outside it.
        if (ticks < DateTime::MinTicks || ticks > DateTime::MaxTicks)
            WarnDate(statKey);
        else
            saved(DateTime(ticks).ToString());
    } else {
        throw InvalidCastException("Wrong Type " + TypeFullName(type) + " in default player data dictionary ");
    }
}

void PlayerStats::SaveDirtyStats() {
    // A pause or quit before Initialize has nothing to save.
    if (!_stats) return;
    for (const auto& [name, stat] : *_stats) {
        if (!stat->IsDirty()) continue;
        SaveToStore(name, stat->GetStatType());
        // Cleared only after the write returns, so a stat whose save throws stays dirty for the
        // next pass.
        stat->SetIsDirty(false);
        Log().Debug(" " + name + " stat saved as " + TypeFullName(stat->GetStatType()), "SaveTimerCoroutine");
    }
}

void PlayerStats::OnApplicationPause(bool paused) {
    if (paused) SaveDirtyStats();
}

void PlayerStats::OnApplicationQuit() { SaveDirtyStats(); }

Engine::Routine PlayerStats::SavePlayerStatsCoroutine(float waitTime) {
    while (true) {
        // Saves before the first wait, then once per interval; changes made since the last pass
        // are in memory only until the next one, a pause or a quit.
        SaveDirtyStats();
        co_yield Engine::WaitForSecondsRealtime(waitTime);
    }
}

}  // namespace Plugins::QenStats
