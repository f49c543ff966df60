// StatDictionary: the registry of stats by name, in insertion order. Entries are replaced in
// place (loading swaps a stat object for a new one) and never removed.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "game/stats/BaseStat.h"
#include "game/stats/StatExceptions.h"

namespace Plugins::QenStats {

class StatDictionary {
public:
    using Stat = std::shared_ptr<Quenta::Plugins::QenStats::Models::BaseStat>;

    // Adds a stat; a name already present is replaced in its place.
    void Add(const std::string& name, Stat stat) {
        auto it = _index.find(name);
        if (it != _index.end()) {
            _entries[it->second].second = std::move(stat);
            return;
        }
        _index.emplace(name, _entries.size());
        _entries.emplace_back(name, std::move(stat));
    }
    template <typename S, typename... Args>
    void Emplace(const std::string& name, Args&&... args) {
        Add(name, std::make_shared<S>(std::forward<Args>(args)...));
    }
    bool ContainsKey(const std::string& name) const { return _index.count(name) != 0; }
    // Throws StatKeyNotFoundException for a missing name.
    Quenta::Plugins::QenStats::Models::BaseStat& At(const std::string& name) const {
        auto it = _index.find(name);
        if (it == _index.end()) throw StatKeyNotFoundException(name);
        return *_entries[it->second].second;
    }
    const Stat& StatAt(const std::string& name) const {
        auto it = _index.find(name);
        if (it == _index.end()) throw StatKeyNotFoundException(name);
        return _entries[it->second].second;
    }
    std::size_t Count() const { return _entries.size(); }
    const std::string& KeyAt(std::size_t i) const { return _entries[i].first; }
    const Stat& ValueAt(std::size_t i) const { return _entries[i].second; }
    void SetAt(std::size_t i, Stat stat) { _entries[i].second = std::move(stat); }
    auto begin() const { return _entries.begin(); }
    auto end() const { return _entries.end(); }

private:
    std::vector<std::pair<std::string, Stat>> _entries;
    std::unordered_map<std::string, std::size_t> _index;
};

}  // namespace Plugins::QenStats
