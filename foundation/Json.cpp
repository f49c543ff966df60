/*
 * Turns JSON text into a tree of JsonValue and back. Deserialize puts a Reader over the text and
 * gives its first token to ParseValue, which goes down into ParseObject and ParseArray; these
 * fetch further tokens and call ParseValue again for what they contain. All of them share one
 * cursor that only moves forward, so each must leave it just past what it has read. Serialize
 * works the other way, with Write calling itself and appending to one string. On the values, the
 * As methods throw on a wrong type, while Find, operator[] and Size answer with null or zero.
 */
#include "foundation/Json.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace ZorbetUtils {

// ---------------------------------------------------------------------------------------------
// JsonValue

JsonValue::JsonValue(JsonList list) : _v(std::in_place_type<Boxed<JsonList>>, std::move(list)) {}
JsonValue::JsonValue(JsonDict dict) : _v(std::in_place_type<Boxed<JsonDict>>, std::move(dict)) {}

JsonValue::JsonValue(const JsonValue& other) = default;

// A moved-from variant keeps its alternative, so a list would remain a Boxed around a null pointer
// and AsList would dereference it. Switching the source to monostate makes it read as null
// instead.
JsonValue::JsonValue(JsonValue&& other) noexcept : _v(std::move(other._v)) { other._v.emplace<std::monostate>(); }

JsonValue& JsonValue::operator=(const JsonValue& other) {
    // Copied first: a failed copy leaves this value as it was, and a value assigned a part of
    // itself reads a whole copy.
    if (this != &other) {
        JsonValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
    if (this != &other) {
        _v = std::move(other._v);
        other._v.emplace<std::monostate>();
    }
    return *this;
}

const char* JsonValue::TypeName(Type t) {
    switch (t) {
        case Type::Null: return "null";
        case Type::Bool: return "bool";
        case Type::Integer: return "integer";
        case Type::Float: return "float";
        case Type::String: return "string";
        case Type::List: return "list";
        case Type::Dict: return "dictionary";
    }
    return "?";
}

// Never returns, which is why the As methods can end with this call and no return statement.
void JsonValue::WrongType(Type wanted) const {
    throw std::logic_error(std::string("JSON value is a ") + TypeName(GetType()) + ", not a " + TypeName(wanted));
}

bool JsonValue::AsBool() const {
    if (auto* b = std::get_if<bool>(&_v)) return *b;
    WrongType(Type::Bool);
}
// No conversion takes place: a value read from "3.0" is a Float and throws here. AsNumber is the
// accessor that takes both kinds.
std::int64_t JsonValue::AsInteger() const {
    if (auto* i = std::get_if<std::int64_t>(&_v)) return *i;
    WrongType(Type::Integer);
}
double JsonValue::AsFloat() const {
    if (auto* d = std::get_if<double>(&_v)) return *d;
    WrongType(Type::Float);
}
// Integers beyond 2^53 in size may be rounded by the conversion. For a non-number the exception
// comes from AsFloat, so it names float as the wanted type.
double JsonValue::AsNumber() const {
    if (auto* i = std::get_if<std::int64_t>(&_v)) return static_cast<double>(*i);
    return AsFloat();
}
const std::string& JsonValue::AsString() const {
    if (auto* s = std::get_if<std::string>(&_v)) return *s;
    WrongType(Type::String);
}
const JsonList& JsonValue::AsList() const {
    if (auto* list = std::get_if<Boxed<JsonList>>(&_v)) return **list;
    WrongType(Type::List);
}
JsonList& JsonValue::AsList() {
    if (auto* list = std::get_if<Boxed<JsonList>>(&_v)) return **list;
    WrongType(Type::List);
}
const JsonDict& JsonValue::AsDict() const {
    if (auto* dict = std::get_if<Boxed<JsonDict>>(&_v)) return **dict;
    WrongType(Type::Dict);
}
JsonDict& JsonValue::AsDict() {
    if (auto* dict = std::get_if<Boxed<JsonDict>>(&_v)) return **dict;
    WrongType(Type::Dict);
}

const JsonValue* JsonValue::Find(std::string_view key) const {
    auto* dict = std::get_if<Boxed<JsonDict>>(&_v);
    if (!dict) return nullptr;
    // JsonDict compares with std::less<>, so the string_view is looked up directly without
    // building a std::string.
    auto it = (*dict)->find(key);
    return it == (*dict)->end() ? nullptr : &it->second;
}

namespace {
// One static null serves all failed lookups, so operator[] can return a reference and chains such
// as v["a"]["b"] work even when "a" is absent.
const JsonValue& NullValue() {
    static const JsonValue null;
    return null;
}
}  // namespace

const JsonValue& JsonValue::operator[](std::string_view key) const {
    const JsonValue* v = Find(key);
    return v ? *v : NullValue();
}

const JsonValue& JsonValue::operator[](std::size_t index) const {
    auto* list = std::get_if<Boxed<JsonList>>(&_v);
    if (!list || index >= (*list)->size()) return NullValue();
    return (**list)[index];
}

std::size_t JsonValue::Size() const {
    if (auto* list = std::get_if<Boxed<JsonList>>(&_v)) return (*list)->size();
    if (auto* dict = std::get_if<Boxed<JsonDict>>(&_v)) return (*dict)->size();
    return 0;
}

bool JsonValue::operator==(const JsonValue& o) const {
    // Types must match first, so the integer 1 and the float 1.0 are unequal. Lists and
    // dictionaries then compare their elements through this same operator.
    if (GetType() != o.GetType()) return false;
    switch (GetType()) {
        case Type::Null: return true;
        case Type::Bool: return AsBool() == o.AsBool();
        case Type::Integer: return AsInteger() == o.AsInteger();
        case Type::Float: return AsFloat() == o.AsFloat();
        case Type::String: return AsString() == o.AsString();
        case Type::List: return AsList() == o.AsList();
        case Type::Dict: return AsDict() == o.AsDict();
    }
    return false;
}

namespace {

std::string ShortestDouble(double d) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, r.ptr);
}

}  // namespace

std::string JsonValue::ToText() const {
    switch (GetType()) {
        case Type::Null: return {};
        case Type::Bool: return AsBool() ? "True" : "False";
        case Type::Integer: return std::to_string(AsInteger());
        case Type::Float: return ShortestDouble(AsFloat());
        case Type::String: return AsString();
        case Type::List:
        case Type::Dict: return Json::Serialize(*this);
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Reader

namespace {

enum class Token { None, CurlyOpen, CurlyClose, SquaredOpen, SquaredClose, Colon, Comma, String, Number, True, False, Null };

// Byte classes for the ASCII range: white space and the seven word breaks.
enum : unsigned char { kSpace = 1, kBreak = 2 };
// Entries left at 0 are ordinary word characters. Both skip loops look up only bytes below 0x80;
// higher bytes go to UnicodeSpaceLength.
struct CharTable {
    unsigned char c[256] = {};
    constexpr CharTable() {
        for (unsigned char ch : {' ', '\t', '\n', '\v', '\f', '\r'}) c[ch] = kSpace;
        for (unsigned char ch : {'{', '}', '[', ']', ',', ':', '"'}) c[ch] = kBreak;
    }
};
constexpr CharTable kTable;

// Length of the UTF-8 encoded Unicode white space character at p (U+0085, U+00A0, U+1680,
// U+2000-U+200A, U+2028, U+2029, U+202F, U+205F, U+3000), or 0.
inline int UnicodeSpaceLength(const unsigned char* p, const unsigned char* end) {
    // The first byte is read without a check, so callers must make sure p is before end. The
    // length tests keep a character cut off by the end of the text from being read past it.
    std::ptrdiff_t left = end - p;
    if (p[0] == 0xC2 && left >= 2) return (p[1] == 0x85 || p[1] == 0xA0) ? 2 : 0;
    if (left < 3) return 0;
    if (p[0] == 0xE1) return (p[1] == 0x9A && p[2] == 0x80) ? 3 : 0;
    if (p[0] == 0xE2) {
        if (p[1] == 0x80) return ((p[2] >= 0x80 && p[2] <= 0x8A) || p[2] == 0xA8 || p[2] == 0xA9 || p[2] == 0xAF) ? 3 : 0;
        if (p[1] == 0x81) return p[2] == 0x9F ? 3 : 0;
        return 0;
    }
    if (p[0] == 0xE3) return (p[1] == 0x80 && p[2] == 0x80) ? 3 : 0;
    return 0;
}

inline int HexDigit(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Splits the code point into six-bit groups from the right. U+00E9, for example, takes two bytes:
// 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
void AppendUtf8(std::string& s, std::uint32_t cp) {
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Holds pointers into the caller's text and no copy, so the text must outlive the reader. The
// cursor _p stays between _begin and _end, and reaching _end is checked before a byte is read.
class Reader {
public:
    Reader(std::string_view text)
        : _begin(reinterpret_cast<const unsigned char*>(text.data())), _p(_begin), _end(_begin + text.size()) {}

    // Expects the token NextToken has just returned, with the cursor where that call left it.
    // Tokens that start no value, such as a stray comma or closing bracket, fall to the default
    // and read as null.
    JsonValue ParseValue(Token token) {
        switch (token) {
            case Token::CurlyOpen: return ParseObject();
            case Token::SquaredOpen: return ParseArray();
            case Token::String: return JsonValue(ParseString());
            case Token::Number: return ParseNumber();
            case Token::True: return JsonValue(true);
            case Token::False: return JsonValue(false);
            default: return JsonValue();
        }
    }

    // Closing brackets, commas and words are consumed here. Opening brackets, quotes, colons and
    // numbers are left under the cursor, because the parse method or loop that handles them steps
    // over them itself; changing one side alone would skip or repeat a character.
    Token NextToken() {
        SkipWhiteSpace();
        if (_p == _end) return Token::None;
        switch (*_p) {
            case '{': return Token::CurlyOpen;
            case '}': ++_p; return Token::CurlyClose;
            case '[': return Token::SquaredOpen;
            case ']': ++_p; return Token::SquaredClose;
            case ',': ++_p; return Token::Comma;
            case '"': return Token::String;
            case ':': return Token::Colon;
            case '-': case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': return Token::Number;
            default: break;
        }
        const unsigned char* start = _p;
        // White space and the break characters are dealt with above, so at least one byte is
        // consumed and the callers' loops cannot stall here.
        SkipWord();
        std::string_view word(reinterpret_cast<const char*>(start), static_cast<std::size_t>(_p - start));
        // The whole word must match, in lower case: "True" or "nullx" gives None, which makes an
        // enclosing array or object read as null.
        if (word == "false") return Token::False;
        if (word == "true") return Token::True;
        if (word == "null") return Token::Null;
        return Token::None;
    }

private:
    void SkipWhiteSpace() {
        while (_p != _end) {
            unsigned char c = *_p;
            if (c < 0x80) {
                if (kTable.c[c] != kSpace) return;
                ++_p;
            } else {
                int n = UnicodeSpaceLength(_p, _end);
                if (n == 0) return;
                _p += n;
            }
        }
    }

    void SkipWord() {
        while (_p != _end) {
            unsigned char c = *_p;
            if (c < 0x80) {
                if (kTable.c[c] != 0) return;
                ++_p;
            } else {
                if (UnicodeSpaceLength(_p, _end) != 0) return;
                // Going byte by byte is enough: UTF-8 continuation bytes never equal the lead
                // bytes UnicodeSpaceLength looks for, so no space is found in the middle of a
                // character.
                ++_p;
            }
        }
    }

    // Bounds the recursion between ParseValue and the two container methods: level 512 is accepted
    // and level 513 throws. Each normal way out of a container must decrease _depth again, or
    // sibling containers would add up as if nested.
    void Enter() {
        if (++_depth > Json::MaxDepth)
            throw JsonError("JSON nested deeper than " + std::to_string(Json::MaxDepth) +
                                " arrays and objects at offset " + std::to_string(Offset()),
                            Offset());
    }

    std::size_t Offset() const { return static_cast<std::size_t>(_p - _begin); }

    JsonValue ParseObject() {
        Enter();
        ++_p;  // the left brace
        JsonDict dict;
        for (;;) {
            Token t = NextToken();
            if (t == Token::None) {
                --_depth;
                return JsonValue();
            }
            // Commas are skipped wherever they appear between members, so "{,,}" is an empty
            // dictionary and a trailing comma does no harm.
            if (t == Token::Comma) continue;
            if (t == Token::CurlyClose) {
                --_depth;
                return JsonValue(std::move(dict));
            }
            std::string key = ParseString();
            // Without a colon the whole object becomes null, and members already read are dropped.
            if (NextToken() != Token::Colon) {
                --_depth;
                return JsonValue();
            }
            ++_p;  // the colon
            JsonValue value = ParseValue(NextToken());
            // One search serves both cases: it finds the existing key to overwrite, or the place
            // to insert, which is passed on as the hint. With {"a":1,"a":2} the second value
            // replaces the first.
            auto it = dict.lower_bound(key);
            if (it != dict.end() && it->first == key)
                it->second = std::move(value);
            else
                dict.emplace_hint(it, std::move(key), std::move(value));
        }
    }

    JsonValue ParseArray() {
        Enter();
        ++_p;  // the left bracket
        JsonList list;
        for (;;) {
            Token t = NextToken();
            if (t == Token::None) {
                --_depth;
                return JsonValue();
            }
            if (t == Token::Comma) continue;
            if (t == Token::SquaredClose) break;
            if (t == Token::Colon) {
                // A colon is no value: it reads as null like other stray tokens, and is consumed
                // so that the loop moves on (left in place it would be read again forever).
                ++_p;
                list.emplace_back();
                continue;
            }
            // NextToken has already consumed a stray closing brace, so it becomes a null element
            // and the loop moves on: "[1}2]" reads as 1, null, 2.
            list.push_back(ParseValue(t));
        }
        --_depth;
        return JsonValue(std::move(list));
    }

    // Reads four hexadecimal digits at _p (after "\u"); throws when they are not there.
    std::uint32_t ReadHex4() {
        if (_end - _p < 4)
            throw JsonError("JSON string ends inside a \\u escape at offset " + std::to_string(Offset()), Offset());
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int d = HexDigit(_p[i]);
            if (d < 0) {
                std::string got(reinterpret_cast<const char*>(_p), 4);
                throw JsonError("JSON \\u escape with non-hexadecimal characters \"" + got + "\" at offset " +
                                    std::to_string(Offset()),
                                Offset());
            }
            // Each digit shifts the earlier ones up by four bits: "00e9" runs through 0, 0, 14 and
            // 14 * 16 + 9 = 233.
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        // Moved only after all four digits have passed, so the offset in an error points at the
        // first of them.
        _p += 4;
        return v;
    }

    // Skips the character at _p (normally the opening quote) and reads up to the closing quote
    // or the end of the text.
    std::string ParseString() {
        if (_p != _end) ++_p;
        std::string s;
        for (;;) {
            const unsigned char* start = _p;
            while (_p != _end && *_p != '"' && *_p != '\\') ++_p;
            // Plain text is copied in whole runs between escapes. Bytes outside ASCII are copied
            // unchanged, without checking that they are valid UTF-8.
            s.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(_p - start));
            // A string with no closing quote is kept as far as it goes and is not an error. A lone
            // backslash at the very end is dropped.
            if (_p == _end) return s;
            if (*_p == '"') {
                ++_p;
                return s;
            }
            ++_p;  // the backslash
            if (_p == _end) return s;
            unsigned char c = *_p++;
            switch (c) {
                case '"': case '\\': case '/': s.push_back(static_cast<char>(c)); break;
                case 'b': s.push_back('\b'); break;
                case 'f': s.push_back('\f'); break;
                case 'n': s.push_back('\n'); break;
                case 'r': s.push_back('\r'); break;
                case 't': s.push_back('\t'); break;
                case 'u': {
                    std::uint32_t unit = ReadHex4();
                    if (unit >= 0xD800 && unit <= 0xDBFF) {
                        // A high surrogate joins the low surrogate escape that follows it.
                        if (_end - _p >= 6 && _p[0] == '\\' && _p[1] == 'u') {
                            // Only looks ahead, so bad digits do not throw here. If no low
                            // surrogate follows, the cursor stays put, the high one becomes
                            // U+FFFD, and the next round reads the second escape in its own right.
                            int d0 = HexDigit(_p[2]), d1 = HexDigit(_p[3]), d2 = HexDigit(_p[4]), d3 = HexDigit(_p[5]);
                            if (d0 >= 0 && d1 >= 0 && d2 >= 0 && d3 >= 0) {
                                std::uint32_t low = static_cast<std::uint32_t>((d0 << 12) | (d1 << 8) | (d2 << 4) | d3);
                                if (low >= 0xDC00 && low <= 0xDFFF) {
                                    _p += 6;
                                    AppendUtf8(s, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                                    // Leaves the switch, and so passes over the replacement
                                    // character added below for an unpaired half.
                                    break;
                                }
                            }
                        }
                        AppendUtf8(s, 0xFFFD);  // a lone surrogate has no UTF-8 form
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        AppendUtf8(s, 0xFFFD);
                    } else {
                        AppendUtf8(s, unit);
                    }
                    break;
                }
                default:
                    // Any other escaped character is dropped with its backslash (all of its bytes).
                    while (_p != _end && (*_p & 0xC0) == 0x80) ++_p;
                    break;
            }
        }
    }

    // Takes the whole word up to a space or break character and requires all of it to parse, so
    // "12abc" gives 0 and not 12.
    JsonValue ParseNumber() {
        const char* start = reinterpret_cast<const char*>(_p);
        SkipWord();
        const char* end = reinterpret_cast<const char*>(_p);
        // A trailing sign is accepted in place of a leading one ("5-" is -5).
        bool negate = false;
        // Words that already start with a minus are left alone, so "-5-" fails to parse and gives
        // 0. A trailing plus is only removed: "5+" is 5.
        if (end - start >= 2 && (end[-1] == '-' || end[-1] == '+') && start[0] != '-') {
            negate = end[-1] == '-';
            --end;
        }
        if (std::memchr(start, '.', static_cast<std::size_t>(end - start)) != nullptr) {
            double d = 0;
            auto r = std::from_chars(start, end, d, std::chars_format::general);
            // Covers values out of range as well as leftover characters: "1.5x" first sets d to
            // 1.5, and this puts it back to 0.
            if (r.ec != std::errc() || r.ptr != end) d = 0;
            return JsonValue(negate ? -d : d);
        }
        std::int64_t i = 0;
        auto r = std::from_chars(start, end, i);
        // "1e5" stops at the "e" and becomes 0, as does a number too large for 64 bits.
        if (r.ec != std::errc() || r.ptr != end) i = 0;
        // The negation cannot overflow, because negate is set only for words without a leading
        // minus, where i is zero or more.
        return JsonValue(static_cast<long long>(negate ? -i : i));
    }

    const unsigned char* _begin;
    const unsigned char* _p;
    const unsigned char* _end;
    int _depth = 0;
};

// ---------------------------------------------------------------------------------------------
// Writer

void WriteString(std::string& out, const std::string& s) {
    out.push_back('"');
    // Read as unsigned char so that bytes from 0x80 up are not negative; they would otherwise pass
    // the test for control characters below and be escaped.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u00";
                    out.push_back(hex[c >> 4]);
                    out.push_back(hex[c & 15]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
}

void Write(std::string& out, const JsonValue& v) {
    switch (v.GetType()) {
        case JsonValue::Type::Null: out += "null"; break;
        case JsonValue::Type::Bool: out += v.AsBool() ? "true" : "false"; break;
        case JsonValue::Type::Integer: out += std::to_string(v.AsInteger()); break;
        case JsonValue::Type::Float: {
            double d = v.AsFloat();
            // JSON has no form for infinity or NaN, so these are written as null and read back as
            // null, not as floats.
            if (!std::isfinite(d)) {
                out += "null";
                break;
            }
            std::string t = ShortestDouble(d);
            // The reader treats a number without a "." as an integer, so one is added: "3" becomes
            // "3.0", and "1e+05" becomes "1.0e+05", which would otherwise read back as 0.
            if (t.find('.') == std::string::npos) {
                auto e = t.find('e');
                if (e == std::string::npos)
                    t += ".0";
                else
                    t.insert(e, ".0");
            }
            out += t;
            break;
        }
        case JsonValue::Type::String: WriteString(out, v.AsString()); break;
        case JsonValue::Type::List: {
            out.push_back('[');
            bool first = true;
            for (const JsonValue& e : v.AsList()) {
                if (!first) out.push_back(',');
                first = false;
                Write(out, e);
            }
            out.push_back(']');
            break;
        }
        case JsonValue::Type::Dict: {
            out.push_back('{');
            bool first = true;
            // The map iterates in key order, so members come out sorted by key and not in the
            // order of the text they were read from.
            for (const auto& [k, e] : v.AsDict()) {
                if (!first) out.push_back(',');
                first = false;
                WriteString(out, k);
                out.push_back(':');
                Write(out, e);
            }
            out.push_back('}');
            break;
        }
    }
}

}  // namespace

// Only the first value is read and whatever follows it is ignored, so "1 2" gives 1. Empty text
// yields the token None and therefore null.
JsonValue Json::Deserialize(std::string_view json) {
    Reader reader(json);
    return reader.ParseValue(reader.NextToken());
}

JsonValue Json::Deserialize(const char* json) {
    // Building a string_view from a null pointer is undefined behaviour, so this test has to come
    // first.
    if (json == nullptr) return JsonValue();
    return Deserialize(std::string_view(json));
}

std::string Json::Serialize(const JsonValue& value) {
    std::string out;
    Write(out, value);
    return out;
}

}  // namespace ZorbetUtils
