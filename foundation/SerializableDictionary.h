// SerializableDictionary<TKey, TValue>: a map that scene and asset files can hold. In the data it
// is a record with two parallel arrays, "m_keys" and "m_values"; in memory a dictionary that
// keeps the order in which keys were added. The arrays exist only while the map is written
// (OnBeforeSerialize) or read (OnAfterDeserialize, which adopts them only when both are present
// and of equal length, and leaves the map unchanged otherwise).
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/Serialization.h"

namespace ZorbetUtils {

template <typename TKey, typename TValue, typename TValueStorage>
class SerializableDictionaryBase {
public:
    using value_type = std::pair<TKey, TValue>;
    using const_iterator = typename std::vector<value_type>::const_iterator;

    virtual ~SerializableDictionaryBase() = default;

    std::vector<TKey> Keys() const {
        std::vector<TKey> out;
        out.reserve(_entries.size());
        for (auto& e : _entries) out.push_back(e.first);
        return out;
    }
    std::vector<TValue> Values() const {
        std::vector<TValue> out;
        out.reserve(_entries.size());
        for (auto& e : _entries) out.push_back(e.second);
        return out;
    }
    std::size_t Count() const { return _entries.size(); }

    // Item get: a missing key is an error (std::out_of_range naming no value).
    const TValue& At(const TKey& key) const {
        auto it = _index.find(key);
        if (it == _index.end()) throw std::out_of_range("SerializableDictionary: the key is not present");
        return _entries[it->second].second;
    }
    TValue& At(const TKey& key) {
        return const_cast<TValue&>(static_cast<const SerializableDictionaryBase&>(*this).At(key));
    }
    // Item set: adds or replaces.
    void Set(const TKey& key, TValue value) {
        auto it = _index.find(key);
        if (it != _index.end()) {
            _entries[it->second].second = std::move(value);
            return;
        }
        _index.emplace(key, _entries.size());
        _entries.emplace_back(key, std::move(value));
    }
    TValue& operator[](const TKey& key) {
        auto it = _index.find(key);
        if (it != _index.end()) return _entries[it->second].second;
        Set(key, TValue{});
        return _entries.back().second;
    }
    // Adds a new key; a key already present is an error (std::invalid_argument).
    void Add(const TKey& key, TValue value) {
        if (ContainsKey(key)) throw std::invalid_argument("SerializableDictionary: an item with the same key has already been added");
        Set(key, std::move(value));
    }
    bool ContainsKey(const TKey& key) const { return _index.count(key) != 0; }
    bool Contains(const value_type& item) const {
        auto it = _index.find(item.first);
        return it != _index.end() && _entries[it->second].second == item.second;
    }
    bool Remove(const TKey& key) {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        std::size_t pos = it->second;
        _index.erase(it);
        _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(pos));
        for (auto& [k, i] : _index)
            if (i > pos) --i;
        return true;
    }
    bool TryGetValue(const TKey& key, TValue& value) const {
        auto it = _index.find(key);
        if (it == _index.end()) return false;
        value = _entries[it->second].second;
        return true;
    }
    std::optional<TValue> TryGetValue(const TKey& key) const {
        auto it = _index.find(key);
        if (it == _index.end()) return std::nullopt;
        return _entries[it->second].second;
    }
    void Clear() {
        _entries.clear();
        _index.clear();
    }
    void CopyTo(std::vector<value_type>& array, std::size_t arrayIndex) const {
        if (array.size() < arrayIndex + _entries.size()) array.resize(arrayIndex + _entries.size());
        for (std::size_t i = 0; i < _entries.size(); ++i) array[arrayIndex + i] = _entries[i];
    }
    const_iterator begin() const { return _entries.begin(); }
    const_iterator end() const { return _entries.end(); }

    // Before the engine writes: fill both arrays in enumeration order.
    void OnBeforeSerialize() {
        m_keys.emplace();
        m_values.emplace(_entries.size());
        m_keys->reserve(_entries.size());
        for (std::size_t i = 0; i < _entries.size(); ++i) {
            m_keys->push_back(_entries[i].first);
            SetValue(*m_values, i, _entries[i].second);
        }
    }
    // After the engine read: adopt the arrays when both exist with equal lengths, then drop them.
    void OnAfterDeserialize() {
        if (!m_keys || !m_values || m_keys->size() != m_values->size()) return;
        Clear();
        for (std::size_t i = 0; i < m_keys->size(); ++i) Set((*m_keys)[i], GetValue(*m_values, i));
        m_keys.reset();
        m_values.reset();
    }

    // The field visitor's entry point: the map is a record of "m_keys" and "m_values".
    void VisitField(Engine::FieldVisitor& v, std::string_view name) {
        if (v.IsReading()) {
            if (!v.BeginRecord(name)) return;
            m_keys.reset();
            m_values.reset();
            if (v.Has("m_keys")) {
                m_keys.emplace();
                v.Field("m_keys", *m_keys);
            }
            if (v.Has("m_values")) {
                m_values.emplace();
                v.Field("m_values", *m_values);
            }
            v.EndRecord();
            OnAfterDeserialize();
            m_keys.reset();
            m_values.reset();
        } else {
            OnBeforeSerialize();
            if (v.BeginRecord(name)) {
                v.Field("m_keys", *m_keys);
                v.Field("m_values", *m_values);
                v.EndRecord();
            }
            m_keys.reset();
            m_values.reset();
        }
    }

    bool operator==(const SerializableDictionaryBase& o) const { return _entries == o._entries; }

protected:
    virtual TValue GetValue(const std::vector<TValueStorage>& storage, std::size_t i) const = 0;
    virtual void SetValue(std::vector<TValueStorage>& storage, std::size_t i, const TValue& value) const = 0;

    std::optional<std::vector<TKey>> m_keys;
    std::optional<std::vector<TValueStorage>> m_values;

private:
    std::vector<value_type> _entries;
    std::unordered_map<TKey, std::size_t> _index;
};

template <typename TKey, typename TValue>
class SerializableDictionary : public SerializableDictionaryBase<TKey, TValue, TValue> {
protected:
    TValue GetValue(const std::vector<TValue>& storage, std::size_t i) const override { return storage[i]; }
    void SetValue(std::vector<TValue>& storage, std::size_t i, const TValue& value) const override { storage[i] = value; }
};

}  // namespace ZorbetUtils
