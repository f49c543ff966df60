// The field visitor: one interface through which a component or data asset lists its
// serialized fields, used for loading from asset files, saving, and deep copies.
//
// A serializable type implements `void Serialize(FieldVisitor& v)` and calls v.Field(...) for
// each field. Nested records implement the same member; lists are std::vector of anything the
// visitor accepts; enums travel as their underlying integer (or as a name with EnumField).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace Engine {

class FieldVisitor;

template <typename T>
concept SelfSerializing = requires(T& t, FieldVisitor& v) { t.Serialize(v); };
// A type that writes itself as a single named field (asset references, maps).
template <typename T>
concept FieldSerializing = requires(T& t, FieldVisitor& v, std::string_view n) { t.VisitField(v, n); };

class FieldVisitor {
public:
    virtual ~FieldVisitor() = default;
    // True when fields are being filled from data, false when they are being written out.
    virtual bool IsReading() const = 0;
    // Whether a field of this name exists in the data being read (always true when writing).
    virtual bool Has(std::string_view name) const = 0;

    virtual void Value(std::string_view name, bool& v) = 0;
    virtual void Value(std::string_view name, std::int32_t& v) = 0;
    virtual void Value(std::string_view name, std::int64_t& v) = 0;
    virtual void Value(std::string_view name, float& v) = 0;
    virtual void Value(std::string_view name, double& v) = 0;
    virtual void Value(std::string_view name, std::string& v) = 0;
    virtual void Value(std::string_view name, Vec2& v) = 0;
    virtual void Value(std::string_view name, Vec3& v) = 0;
    virtual void Value(std::string_view name, Quat& v) = 0;
    virtual void Value(std::string_view name, Color& v) = 0;
    virtual void Value(std::string_view name, Rect& v) = 0;
    // A reference to an object of the same file (or, when copying, the same hierarchy).
    virtual void Reference(std::string_view name, ObjectRefBase& ref) = 0;

    // Nested record: BeginRecord returns false when reading and the field is absent.
    virtual bool BeginRecord(std::string_view name) = 0;
    virtual void EndRecord() = 0;
    // List: `size` is read from the data when reading; BeginList returns false when absent.
    // Elements are visited with the empty name, in order.
    virtual bool BeginList(std::string_view name, std::size_t& size) = 0;
    virtual void EndList() = 0;

    // Reports a field that holds a value of the wrong shape (reading only).
    virtual void Fail(std::string_view name, std::string_view expected) = 0;

    template <typename T>
    void Field(std::string_view name, T& value) {
        if constexpr (FieldSerializing<T>) {
            value.VisitField(*this, name);
        } else if constexpr (SelfSerializing<T>) {
            if (BeginRecord(name)) {
                value.Serialize(*this);
                EndRecord();
            }
        } else if constexpr (std::is_enum_v<T>) {
            using U = std::underlying_type_t<T>;
            if constexpr (sizeof(U) <= 4) {
                std::int32_t raw = static_cast<std::int32_t>(value);
                Value(name, raw);
                value = static_cast<T>(raw);
            } else {
                std::int64_t raw = static_cast<std::int64_t>(value);
                Value(name, raw);
                value = static_cast<T>(raw);
            }
        } else if constexpr (std::is_base_of_v<ObjectRefBase, T>) {
            Reference(name, value);
        } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, float> ||
                             std::is_same_v<T, double> || std::is_same_v<T, bool> || std::is_same_v<T, std::string> ||
                             std::is_same_v<T, Vec2> || std::is_same_v<T, Vec3> || std::is_same_v<T, Quat> ||
                             std::is_same_v<T, Color> || std::is_same_v<T, Rect>) {
            Value(name, value);
        } else {
            ListField(name, value);
        }
    }

    // Enumerations stored by name: `names[i]` is the name of value i.
    template <typename E>
    void EnumField(std::string_view name, E& value, const std::vector<std::string>& names) {
        std::string text;
        auto index = static_cast<std::size_t>(value);
        if (!IsReading()) text = index < names.size() ? names[index] : std::to_string(index);
        if (IsReading() && !Has(name)) return;
        Value(name, text);
        if (!IsReading()) return;
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == text) {
                value = static_cast<E>(i);
                return;
            }
        }
        Fail(name, "one of the enumeration's names");
    }

private:
    template <typename T>
    void ListField(std::string_view name, std::vector<T>& list) {
        std::size_t size = list.size();
        if (!BeginList(name, size)) return;
        if (IsReading()) list.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            if constexpr (std::is_same_v<T, bool>) {
                bool b = list[i];
                Field(std::string_view{}, b);
                list[i] = b;
            } else {
                Field(std::string_view{}, list[i]);
            }
        }
        EndList();
    }
};

}  // namespace Engine
