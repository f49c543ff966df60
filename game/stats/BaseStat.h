// The stat kinds of the player's stat store: typed values with limits and a dirty flag. A set
// with a different value marks the stat dirty (raising Changed); saving cleans it. Asking a stat
// for another type than its own throws InvalidCastException.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <variant>

#include "engine/core/Event.h"
#include "game/stats/DateTime.h"

namespace Quenta::Plugins::QenStats::Models {

class InvalidCastException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Readable names of the stat value types, as they appear in messages ("Int32", "Boolean").
std::string TypeDisplayName(const std::type_info& type);
// Full names of the stat types ("System.Int32"), as the store's log lines show them.
std::string TypeFullName(const std::type_info& type);

using StatValue = std::variant<std::int32_t, float, std::int64_t, DateTime, bool, std::string>;

class BaseStat {
public:
    virtual ~BaseStat() = default;

    Engine::Event<> Changed;

    bool IsDirty() const { return _isDirty; }
    void SetIsDirty(bool dirty) {
        _isDirty = dirty;
        if (dirty) Changed.Raise();
    }

    template <typename T>
    T Get() const {
        ValidateType(typeid(T));
        return std::get<T>(Current());
    }
    // True when the stored value changed.
    template <typename T>
    bool Set(const T& value) {
        ValidateType(typeid(T));
        return Assign(StatValue(value));
    }

    virtual const std::type_info& GetStatType() const = 0;
    void ValidateType(const std::type_info& type) const;
    // The current value, of the stat's own type.
    virtual StatValue Current() const = 0;

protected:
    // Stores `value` (of the stat's type) after clamping; true when it changed.
    virtual bool Assign(const StatValue& value) = 0;

private:
    bool _isDirty = false;
};

template <typename V>
class RangedStat : public BaseStat {
public:
    RangedStat(V min, V max) : Min(min), Max(max), _current(min) {}
    RangedStat(V min, V max, V current) : Min(min), Max(max), _current(current) {}
    V Min;
    V Max;
    V CurrentValue() const { return _current; }
    const std::type_info& GetStatType() const override { return typeid(V); }
    StatValue Current() const override { return _current; }

protected:
    bool Assign(const StatValue& value) override {
        V v = std::get<V>(value);
        if (v < Min) v = Min;
        if (v > Max) v = Max;
        if (v == _current) return false;
        _current = v;
        SetIsDirty(true);
        return true;
    }
    V _current;
};

class IntStat final : public RangedStat<std::int32_t> {
public:
    using RangedStat::RangedStat;
};

class FloatStat final : public RangedStat<float> {
public:
    using RangedStat::RangedStat;
};

class LongStat final : public RangedStat<std::int64_t> {
public:
    using RangedStat::RangedStat;
};

class DateStat final : public BaseStat {
public:
    DateStat() : _ticks(Min) {}
    explicit DateStat(std::int64_t currentTicks) : _ticks(currentTicks) {}
    static constexpr std::int64_t Min = DateTime::MinTicks;
    static constexpr std::int64_t Max = DateTime::MaxTicks;
    std::int64_t Ticks() const { return _ticks; }
    const std::type_info& GetStatType() const override { return typeid(DateTime); }
    // Throws std::out_of_range when the ticks lie outside the dates.
    StatValue Current() const override { return DateTime(_ticks); }

protected:
    bool Assign(const StatValue& value) override;

private:
    std::int64_t _ticks;
};

class BoolStat final : public BaseStat {
public:
    explicit BoolStat(bool current) : _current(current) {}
    const std::type_info& GetStatType() const override { return typeid(bool); }
    StatValue Current() const override { return _current; }

protected:
    bool Assign(const StatValue& value) override;

private:
    bool _current;
};

class StringStat : public BaseStat {
public:
    explicit StringStat(std::string current) : _current(std::move(current)) {}
    const std::type_info& GetStatType() const override { return typeid(std::string); }
    StatValue Current() const override { return _current; }
    const std::string& Text() const { return _current; }
    // Structured stats rebuild their model from the stored text here.
    virtual void Reconstruct(const std::string& /*value*/) {}
    // True for structured stats (a list, map or model kept as text).
    virtual bool IsStructured() const { return false; }

protected:
    bool Assign(const StatValue& value) override;
    std::string _current;
};

}  // namespace Quenta::Plugins::QenStats::Models
