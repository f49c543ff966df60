// PlayerStats: the player's stat store. Reads and writes touch memory only; the stats that
// changed reach the preferences store in SaveDirtyStats, which a frame-driven task runs every
// 15 seconds of real time and the game runs at pause and quit. Each stat is stored under its
// own name:
//   int → integer, float → float, string → string, bool → integer 0/1,
//   64-bit integer → decimal string, date → its tick count as a decimal string,
//   structured stats (StructuredStats.h) → their JSON text.
// TempStats has the same reads and writes and never touches the store.
#pragma once

#include <string>
#include <typeinfo>

#include "engine/platform/PreferencesStore.h"
#include "engine/time/Routine.h"
#include "foundation/ZorLog.h"
#include "game/stats/BaseStat.h"
#include "game/stats/StatExceptions.h"
#include "game/stats/StatDictionary.h"

namespace Plugins::QenStats {

namespace Detail {

// Typed access to a registry, shared by PlayerStats and TempStats.
struct RegistryAccess {
    template <typename T>
    static T Get(StatDictionary* stats, const std::string& key) {
        return Require(stats, key).template Get<T>();
    }
    template <typename T>
    static void Set(StatDictionary* stats, const std::string& key, const T& value) {
        Require(stats, key).template Set<T>(value);
    }
    template <typename T>
    static T GetMin(StatDictionary* stats, const std::string& key) {
        return Limit<T>(stats, key, true);
    }
    template <typename T>
    static T GetMax(StatDictionary* stats, const std::string& key) {
        return Limit<T>(stats, key, false);
    }
    static Quenta::Plugins::QenStats::Models::BaseStat& Require(StatDictionary* stats, const std::string& key);

private:
    template <typename T>
    static T Limit(StatDictionary* stats, const std::string& key, bool min);
};

}  // namespace Detail

class PlayerStats {
public:
    // Adopts `stats` (the very registry, kept by reference; it must outlive the store), loads
    // every entry from the preferences store or writes its default when the store has none, and
    // starts the periodic save.
    static void Initialize(StatDictionary& stats);
    static bool HasStat(const std::string& statKey);

    template <typename T>
    static T Get(const std::string& statKey) {
        return Detail::RegistryAccess::Get<T>(_stats, statKey);
    }
    template <typename T>
    static void Set(const std::string& statKey, const T& value) {
        Detail::RegistryAccess::Set<T>(_stats, statKey, value);
    }
    // For int, float and 64-bit int stats; any other T throws CustomStatException.
    template <typename T>
    static T GetMin(const std::string& statKey) {
        return Detail::RegistryAccess::GetMin<T>(_stats, statKey);
    }
    template <typename T>
    static T GetMax(const std::string& statKey) {
        return Detail::RegistryAccess::GetMax<T>(_stats, statKey);
    }

    // Writes every dirty stat now and marks it clean.
    static void SaveDirtyStats();
    // The store's own handlers: save at quit and when paused (not on resume).
    static void OnApplicationPause(bool paused);
    static void OnApplicationQuit();

    // The endless save task: save, then wait `waitTime` seconds of real time.
    static Engine::Routine SavePlayerStatsCoroutine(float waitTime);

    // The preferences store written to (the process's store unless set).
    static void SetStore(Engine::PreferencesStore* store);
    static Engine::PreferencesStore& Store();
    static const StatDictionary* Registry() { return _stats; }
    static const ZorbetLog::ZorLog& Log();

private:
    static void PopulateFromStore(const std::string& statKey);
    static void SaveToStore(const std::string& statKey, const std::type_info& type);
    static std::size_t IndexOf(const std::string& statKey);

    static inline StatDictionary* _stats = nullptr;
};

class TempStats {
public:
    static void Initialize(StatDictionary& stats) { _stats = &stats; }
    template <typename T>
    static T Get(const std::string& statKey) {
        return Detail::RegistryAccess::Get<T>(_stats, statKey);
    }
    template <typename T>
    static void Set(const std::string& statKey, const T& value) {
        Detail::RegistryAccess::Set<T>(_stats, statKey, value);
    }
    template <typename T>
    static T GetMin(const std::string& statKey) {
        return Detail::RegistryAccess::GetMin<T>(_stats, statKey);
    }
    template <typename T>
    static T GetMax(const std::string& statKey) {
        return Detail::RegistryAccess::GetMax<T>(_stats, statKey);
    }
    static const ZorbetLog::ZorLog& Log();

private:
    static inline StatDictionary* _stats = nullptr;
};

template <typename T>
T Detail::RegistryAccess::Limit(StatDictionary* stats, const std::string& key, bool min) {
    using namespace Quenta::Plugins::QenStats::Models;
    if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, float> || std::is_same_v<T, std::int64_t>) {
        BaseStat& stat = Require(stats, key);
        if (auto* s = dynamic_cast<IntStat*>(&stat)) return static_cast<T>(min ? s->Min : s->Max);
        if (auto* s = dynamic_cast<FloatStat*>(&stat)) return static_cast<T>(min ? s->Min : s->Max);
        if (auto* s = dynamic_cast<LongStat*>(&stat)) return static_cast<T>(min ? s->Min : s->Max);
        throw InvalidCastException("The stat \"" + key + "\" of type " + TypeDisplayName(stat.GetStatType()) +
                                   " has no numerical limits");
    } else {
        throw CustomStatException(typeid(T));
    }
}

}  // namespace Plugins::QenStats
