// Json: the hand-written JSON reader (and a small writer) of the utility package.
//
// The reader is a single pass over the text with one character of lookahead. It is lenient the
// way the GM client expects: an object or array that is cut short reads as null, unknown words
// read as null, and a number is an integer unless its text holds a "." (so "1e5" is the integer 0
// and "1.0e5" the float 100000). Values:
//
//   object -> JsonDict (string keys; a repeated key keeps the later value)
//   array  -> JsonList
//   string -> std::string (UTF-8; \uXXXX escapes are decoded, surrogate pairs joined)
//   number -> std::int64_t when the text has no ".", else double; text that does not parse is 0
//   true, false -> bool;  null and anything unreadable -> null
//
// Deserialize throws JsonError for a \u escape whose four characters are not hexadecimal digits
// (or are cut off by the end of the text), and for input nested deeper than MaxDepth arrays and
// objects (512); everything else that is malformed reads as null or 0 as described above.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ZorbetUtils {

class JsonValue;
using JsonList = std::vector<JsonValue>;
using JsonDict = std::map<std::string, JsonValue, std::less<>>;

// The reader's failure: a bad \u escape or too deep nesting. `Offset()` is the byte position in
// the text where the fault was found.
class JsonError : public std::runtime_error {
public:
    JsonError(const std::string& what, std::size_t offset) : std::runtime_error(what), _offset(offset) {}
    std::size_t Offset() const { return _offset; }

private:
    std::size_t _offset;
};

// One JSON value (the reader's "object"): null, bool, 64-bit integer, 64-bit float, string,
// list or string-keyed dictionary. Value semantics: copies are deep; a value moved from reads as
// null.
class JsonValue {
public:
    // In the order of the alternatives the value holds.
    enum class Type { Null, Bool, Integer, Float, String, List, Dict };

    JsonValue() noexcept = default;
    JsonValue(std::nullptr_t) noexcept : JsonValue() {}
    JsonValue(bool b) noexcept : _v(std::in_place_type<bool>, b) {}
    JsonValue(int v) noexcept : _v(std::in_place_type<std::int64_t>, v) {}
    JsonValue(long v) noexcept : _v(std::in_place_type<std::int64_t>, v) {}
    JsonValue(long long v) noexcept : _v(std::in_place_type<std::int64_t>, v) {}
    // Unsigned values are stored as 64-bit signed integers (values above its maximum wrap).
    JsonValue(unsigned v) noexcept : _v(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(v)) {}
    JsonValue(unsigned long v) noexcept : _v(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(v)) {}
    JsonValue(unsigned long long v) noexcept : _v(std::in_place_type<std::int64_t>, static_cast<std::int64_t>(v)) {}
    JsonValue(double d) noexcept : _v(std::in_place_type<double>, d) {}
    JsonValue(std::string s) : _v(std::in_place_type<std::string>, std::move(s)) {}
    JsonValue(std::string_view s) : JsonValue(std::string(s)) {}
    JsonValue(const char* s) : JsonValue(std::string(s)) {}
    JsonValue(JsonList list);
    JsonValue(JsonDict dict);

    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue() = default;

    Type GetType() const { return static_cast<Type>(_v.index()); }
    bool IsNull() const { return GetType() == Type::Null; }
    bool IsBool() const { return GetType() == Type::Bool; }
    bool IsInteger() const { return GetType() == Type::Integer; }
    bool IsFloat() const { return GetType() == Type::Float; }
    bool IsNumber() const { return IsInteger() || IsFloat(); }
    bool IsString() const { return GetType() == Type::String; }
    bool IsList() const { return GetType() == Type::List; }
    bool IsDict() const { return GetType() == Type::Dict; }
    explicit operator bool() const { return !IsNull(); }

    // Typed access; std::logic_error naming both types when the value holds another type.
    bool AsBool() const;
    std::int64_t AsInteger() const;
    double AsFloat() const;
    const std::string& AsString() const;
    const JsonList& AsList() const;
    JsonList& AsList();
    const JsonDict& AsDict() const;
    JsonDict& AsDict();
    // An integer or float as double (integers converted); logic_error for anything else.
    double AsNumber() const;

    // Dictionary lookup: nullptr when this is not a dictionary or has no such key.
    const JsonValue* Find(std::string_view key) const;
    bool Has(std::string_view key) const { return Find(key) != nullptr; }
    // Dictionary member or list element; a shared null value when absent.
    const JsonValue& operator[](std::string_view key) const;
    const JsonValue& operator[](std::size_t index) const;
    std::size_t Size() const;

    // The value as text, the way the GM client reads fields: strings as they are, integers in
    // decimal, floats in the shortest round-trip form, booleans "True"/"False", null "", lists
    // and dictionaries as JSON.
    std::string ToText() const;

    bool operator==(const JsonValue& other) const;
    static const char* TypeName(Type t);

private:
    // A list or dictionary on the heap, so that a value stays the size of a string; copies are
    // deep.
    template <typename T>
    class Boxed {
    public:
        explicit Boxed(T value) : _p(std::make_unique<T>(std::move(value))) {}
        Boxed(const Boxed& other) : _p(std::make_unique<T>(*other._p)) {}
        Boxed(Boxed&&) noexcept = default;
        Boxed& operator=(const Boxed& other) {
            _p = std::make_unique<T>(*other._p);
            return *this;
        }
        Boxed& operator=(Boxed&&) noexcept = default;
        ~Boxed() = default;
        T& operator*() const { return *_p; }
        T* operator->() const { return _p.get(); }

    private:
        std::unique_ptr<T> _p;
    };

    [[noreturn]] void WrongType(Type wanted) const;

    std::variant<std::monostate, bool, std::int64_t, double, std::string, Boxed<JsonList>, Boxed<JsonDict>> _v;
};

class Json {
public:
    // Deepest nesting of arrays and objects the reader follows.
    static constexpr int MaxDepth = 512;

    // The value of `json` (see the header comment). An empty text reads as null.
    static JsonValue Deserialize(std::string_view json);
    // The same, with null for "no text" (a null pointer).
    static JsonValue Deserialize(const char* json);

    // Writes `value` as compact JSON (non-ASCII characters are written as they are; control
    // characters, quotes and backslashes escaped). Floats keep a "." so they read back as floats.
    static std::string Serialize(const JsonValue& value);
};

}  // namespace ZorbetUtils
