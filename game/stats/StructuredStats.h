// Structured stats: a list, a map or a model object kept as a string stat whose text is the
// value's JSON. Changing the held value rewrites the text and marks the stat dirty; loading
// rebuilds the value from the stored text (Reconstruct). The store recognises them through
// IsStructured().
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/Event.h"
#include "game/stats/BaseStat.h"

namespace Quenta::Plugins::QenStats::Models {

template <typename T>
class ObservableList {
public:
    Engine::Event<> Changed;

    const std::vector<T>& Items() const { return _items; }
    std::size_t Count() const { return _items.size(); }
    const T& operator[](std::size_t i) const { return _items.at(i); }
    void Add(T value) {
        _items.push_back(std::move(value));
        Changed.Raise();
    }
    void Set(std::size_t i, T value) {
        _items.at(i) = std::move(value);
        Changed.Raise();
    }
    void RemoveAt(std::size_t i) {
        if (i >= _items.size()) throw std::out_of_range("ObservableList: index out of range");
        _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(i));
        Changed.Raise();
    }
    void Clear() {
        _items.clear();
        Changed.Raise();
    }
    // Replaces the content without raising Changed (used when loading).
    void Assign(std::vector<T> items) { _items = std::move(items); }

private:
    std::vector<T> _items;
};

template <typename K, typename V>
class ObservableDict {
public:
    Engine::Event<> Changed;

    const std::map<K, V>& Items() const { return _items; }
    std::size_t Count() const { return _items.size(); }
    bool ContainsKey(const K& key) const { return _items.count(key) != 0; }
    const V& At(const K& key) const { return _items.at(key); }
    void Set(const K& key, V value) {
        _items[key] = std::move(value);
        Changed.Raise();
    }
    bool Remove(const K& key) {
        if (!_items.erase(key)) return false;
        Changed.Raise();
        return true;
    }
    void Clear() {
        _items.clear();
        Changed.Raise();
    }
    void Assign(std::map<K, V> items) { _items = std::move(items); }

private:
    std::map<K, V> _items;
};

// A model object that tells when it changed and converts itself to and from JSON.
class IObservableModel {
public:
    virtual ~IObservableModel() = default;
    Engine::Event<> Changed;
    virtual nlohmann::json ToJson() const = 0;
    // Throws on JSON of the wrong shape.
    virtual void FromJson(const nlohmann::json& json) = 0;
};

namespace Detail {

// Shared part: the text follows the held value; Reconstruct parses without marking dirty.
template <typename Derived>
class StructuredStatBase : public StringStat {
public:
    StructuredStatBase() : StringStat("") {}
    bool IsStructured() const override { return true; }
    // Throws std::invalid_argument when `value` is not the JSON of the held type; the held
    // value and the text are then unchanged.
    void Reconstruct(const std::string& value) override {
        try {
            static_cast<Derived*>(this)->Load(nlohmann::json::parse(value));
        } catch (const std::exception& e) {
            throw std::invalid_argument(std::string("not the text of a structured stat: ") + e.what());
        }
        _current = value;
    }

protected:
    void Sync(const nlohmann::json& json) { Set<std::string>(json.dump()); }
};

}  // namespace Detail

template <typename T>
class ListStat final : public Detail::StructuredStatBase<ListStat<T>> {
public:
    ListStat() {
        this->_current = nlohmann::json(_list.Items()).dump();
        _subscription = _list.Changed.Listen([this] { this->Sync(nlohmann::json(_list.Items())); });
    }
    ObservableList<T>& List() { return _list; }
    void Load(const nlohmann::json& json) { _list.Assign(json.get<std::vector<T>>()); }

private:
    ObservableList<T> _list;
    Engine::Subscription _subscription;
};

template <typename K, typename V>
class DictStat final : public Detail::StructuredStatBase<DictStat<K, V>> {
public:
    DictStat() {
        this->_current = nlohmann::json(_dict.Items()).dump();
        _subscription = _dict.Changed.Listen([this] { this->Sync(nlohmann::json(_dict.Items())); });
    }
    ObservableDict<K, V>& Dict() { return _dict; }
    void Load(const nlohmann::json& json) { _dict.Assign(json.get<std::map<K, V>>()); }

private:
    ObservableDict<K, V> _dict;
    Engine::Subscription _subscription;
};

// T derives from IObservableModel and is default-constructible.
template <typename T>
class ObjectStat final : public Detail::StructuredStatBase<ObjectStat<T>> {
public:
    ObjectStat() {
        this->_current = _model.ToJson().dump();
        _subscription = _model.Changed.Listen([this] { this->Sync(_model.ToJson()); });
    }
    T& Model() { return _model; }
    void Load(const nlohmann::json& json) {
        T loaded;
        loaded.FromJson(json);
        _model.FromJson(json);
    }

private:
    T _model;
    Engine::Subscription _subscription;
};

}  // namespace Quenta::Plugins::QenStats::Models
