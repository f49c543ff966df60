/*
 * Reads and writes JSON field by field through two visitors, each keeping a stack of open
 * containers. The reader looks a value up in the top frame, checks its kind, stores it and, inside
 * a list, steps to the next element. An absent value leaves the target untouched; a bad one goes
 * to Fail, which throws an AssetError with the full field path. Object, data-asset and template
 * references are handed to a resolver given at construction. Both stacks hold raw pointers into
 * the JSON, so the document must outlive the visitor, and every successful Begin call needs its
 * End call.
 */
#include "engine/assets/JsonVisitors.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Engine {

using nlohmann::json;

namespace {

// What a value is, for "found ..." in messages: scalars as written, containers by size.
std::string KindName(const json& j) {
    switch (j.type()) {
        case json::value_t::array: return "an array of " + std::to_string(j.size());
        case json::value_t::object: return "an object";
        default: {
            std::string text = j.dump();
            // 37 characters plus the three dots keep the text at 40.
            if (text.size() > 40) text = text.substr(0, 37) + "...";
            return text;
        }
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Takes "#RRGGBB" or "#RRGGBBAA" and leaves `out` as it was on failure. "#FF8000" gives 255, 128
// and 0 over 255, about (1, 0.502, 0), with alpha staying 1.
bool ParseHexColor(const std::string& s, Color& out) {
    if (s.size() != 7 && s.size() != 9) return false;
    if (s[0] != '#') return false;
    float c[4] = {1, 1, 1, 1};
    // Pairs start at index 1, after the '#': length 7 gives i = 0 to 2, length 9 also gives i = 3
    // for alpha.
    for (std::size_t i = 0; i * 2 + 1 < s.size(); ++i) {
        int hi = HexDigit(s[1 + i * 2]), lo = HexDigit(s[2 + i * 2]);
        if (hi < 0 || lo < 0) return false;
        c[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

}  // namespace

// ---------------------------------------------------------------- reader

JsonReader::JsonReader(const json& root, std::string file, std::string path, ReadResolver* resolver)
    : _file(std::move(file)), _resolver(resolver) {
    if (!root.is_object() && !root.is_null())
        throw AssetError(_file, path, "an object of fields, found " + KindName(root));
    // Static because the frame keeps only a pointer to it. A null root thus reads as a record in
    // which every field is absent.
    static const json empty = json::object();
    _stack.push_back({root.is_null() ? &empty : &root, std::move(path)});
}

// In a list the name is ignored and the index is used: a list at "objects" whose next element is 0
// gives "objects[0]", and a field "name" in that element gives "objects[0].name".
std::string JsonReader::PathOf(std::string_view name) const {
    const Frame& f = _stack.back();
    if (f.list) return f.path + "[" + std::to_string(f.next) + "]";
    if (f.path.empty()) return std::string(name);
    return f.path + "." + std::string(name);
}

// Looks without marking the field as used or moving on. In a list the name is ignored, and null
// means that no elements are left.
const json* JsonReader::Peek(std::string_view name) const {
    const Frame& f = _stack.back();
    if (f.list) return f.next < f.node->size() ? &(*f.node)[f.next] : nullptr;
    auto it = f.node->find(name);
    return it == f.node->end() ? nullptr : &*it;
}

const json* JsonReader::Take(std::string_view name) {
    const json* j = Peek(name);
    Frame& f = _stack.back();
    // Only names that were really found are noted; Unused later reports the keys of the record
    // that are not in this set.
    if (!f.list && j) f.used.emplace(name);
    return j;
}

bool JsonReader::Has(std::string_view name) const { return Peek(name) != nullptr; }

bool JsonReader::IsNumber(std::string_view name) const {
    const json* j = Peek(name);
    return j && j->is_number();
}

// Throws, so callers need no return after it. It must run before the list advances, or both the
// path and the "found" text would describe the following element.
void JsonReader::Fail(std::string_view name, std::string_view expected) {
    std::string what(expected);
    if (const json* j = Peek(name)) what += ", found " + KindName(*j);
    throw AssetError(_file, PathOf(name), what);
}

// After a value was read in a list, move to the next element.
#define TW_LIST_ADVANCE()                                  \
    do {                                                   \
        if (_stack.back().list) ++_stack.back().next;      \
    } while (0)

// The pattern of all the scalar reads: absent keeps the caller's default, a wrong kind throws
// before `v` changes, and the list moves on only after success.
void JsonReader::Value(std::string_view name, bool& v) {
    const json* j = Take(name);
    if (!j) return;
    if (!j->is_boolean()) Fail(name, "true or false");
    v = j->get<bool>();
    TW_LIST_ADVANCE();
}

namespace {
// Accepts whole numbers that fit I, including ones written as floats: 3.0 reads as 3, while 3.5 is
// refused. `out` changes only on success.
template <typename I>
bool ReadInteger(const json& j, I& out) {
    if (j.is_number_integer() || j.is_number_unsigned()) {
        // Unsigned values are compared as unsigned, since reading a huge one as a signed 64-bit
        // number would turn it negative. For a 32-bit target, 3000000000 is above 2147483647 and
        // is refused.
        if (j.is_number_unsigned()) {
            auto u = j.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return false;
            out = static_cast<I>(u);
            return true;
        }
        auto s = j.get<std::int64_t>();
        if (s < static_cast<std::int64_t>(std::numeric_limits<I>::min()) ||
            s > static_cast<std::int64_t>(std::numeric_limits<I>::max()))
            return false;
        out = static_cast<I>(s);
        return true;
    }
    if (j.is_number_float()) {
        double d = j.get<double>();
        if (std::floor(d) != d || d < static_cast<double>(std::numeric_limits<I>::min()) ||
            d > static_cast<double>(std::numeric_limits<I>::max()))
            return false;
        out = static_cast<I>(d);
        return true;
    }
    return false;
}

// A JSON number as a float: false when it lies beyond the float range (it would be infinite).
bool ReadFloat(const json& j, float& out) {
    if (!j.is_number()) return false;
    const double d = j.get<double>();
    // Checked as a double, before narrowing: 1e39 is finite here but does not fit a float.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return false;
    out = static_cast<float>(d);
    return true;
}
}  // namespace

void JsonReader::Value(std::string_view name, std::int32_t& v) {
    const json* j = Take(name);
    if (!j) return;
    if (!ReadInteger(*j, v)) Fail(name, "a 32-bit integer");
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, std::int64_t& v) {
    const json* j = Take(name);
    if (!j) return;
    if (!ReadInteger(*j, v)) Fail(name, "a 64-bit integer");
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, float& v) {
    const json* j = Take(name);
    if (!j) return;
    if (!ReadFloat(*j, v)) Fail(name, "a number within the float range (about ±3.4e38)");
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, double& v) {
    const json* j = Take(name);
    if (!j) return;
    if (!j->is_number()) Fail(name, "a number");
    v = j->get<double>();
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, std::string& v) {
    const json* j = Take(name);
    if (!j) return;
    if (!j->is_string()) Fail(name, "a string");
    v = j->get<std::string>();
    TW_LIST_ADVANCE();
}

// Call it after Take has found the value, since the pointer is not checked for null, and before
// the list advances. Accepts minCount to N numbers; slots beyond the array's length keep what the
// caller put there.
template <std::size_t N>
void JsonReader::Floats(std::string_view name, float (&out)[N], std::size_t minCount, const char* expected) {
    const json* j = Peek(name);
    // The length is checked first, so the loop cannot write past out[N].
    if (!j->is_array() || j->size() < minCount || j->size() > N) Fail(name, expected);
    for (std::size_t i = 0; i < j->size(); ++i)
        if (!ReadFloat((*j)[i], out[i]))
            Fail(name, std::string(expected) + " (numbers within the float range, about ±3.4e38)");
}

void JsonReader::Value(std::string_view name, Vec2& v) {
    if (!Take(name)) return;
    float f[2] = {v.x, v.y};
    Floats(name, f, 2, "an array of 2 numbers [x, y]");
    v = {f[0], f[1]};
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, Vec3& v) {
    if (!Take(name)) return;
    // Two numbers are enough here, and z then stays 0: [1, 2] reads as (1, 2, 0).
    float f[3] = {0, 0, 0};
    Floats(name, f, 2, "an array of 3 numbers [x, y, z]");
    v = {f[0], f[1], f[2]};
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, Quat& v) {
    if (!Take(name)) return;
    float f[4] = {0, 0, 0, 1};
    Floats(name, f, 4, "an array of 4 numbers [x, y, z, w]");
    v = {f[0], f[1], f[2], f[3]};
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, Color& v) {
    const json* j = Take(name);
    if (!j) return;
    static const char* expected = "a colour: [r, g, b] or [r, g, b, a] from 0 to 1, or \"#RRGGBB\" / \"#RRGGBBAA\"";
    if (j->is_string()) {
        if (!ParseHexColor(j->get<std::string>(), v)) Fail(name, expected);
    } else {
        // Alpha starts at 1, so [r, g, b] gives an opaque colour.
        float f[4] = {1, 1, 1, 1};
        Floats(name, f, 3, expected);
        v = {f[0], f[1], f[2], f[3]};
    }
    TW_LIST_ADVANCE();
}

void JsonReader::Value(std::string_view name, Rect& v) {
    if (!Take(name)) return;
    float f[4] = {0, 0, 0, 0};
    Floats(name, f, 4, "an array of 4 numbers [x, y, width, height]");
    v = {f[0], f[1], f[2], f[3]};
    TW_LIST_ADVANCE();
}

void JsonReader::Reference(std::string_view name, ObjectRefBase& ref) {
    const json* j = Take(name);
    if (!j) return;
    // Null is handled before the resolver is needed, so a reader without one still accepts empty
    // references.
    if (j->is_null()) {
        ref.Clear();
    } else {
        // Either a string under "ref" or an unsigned number under "external" passes. Only the
        // shape is checked here; what the reference points to is the resolver's concern, and it
        // gets the path for its own messages.
        bool shaped = j->is_object() && ((j->contains("ref") && (*j)["ref"].is_string()) ||
                                         (j->contains("external") && (*j)["external"].is_number_unsigned()));
        if (!shaped) Fail(name, "a reference {\"ref\": \"objectId\"} or {\"ref\": \"objectId:ComponentType\"}, or null");
        if (!_resolver) Fail(name, "no object reference here (nothing to refer to)");
        _resolver->Reference(*j, ref, PathOf(name));
    }
    TW_LIST_ADVANCE();
}

void JsonReader::DataAssetField(std::string_view name, std::shared_ptr<DataAsset>& asset) {
    const json* j = Take(name);
    if (!j) return;
    if (j->is_null()) {
        asset.reset();
    } else {
        bool shaped = j->is_object() && ((j->contains("asset") && (*j)["asset"].is_string()) ||
                                         (j->contains("external") && (*j)["external"].is_number_unsigned()));
        if (!shaped) Fail(name, "a data asset {\"asset\": \"Folder/Name\"} or null");
        if (!_resolver) Fail(name, "no data asset reference here");
        // Unlike an object reference, which is passed on for the resolver to fill, the asset is
        // returned and stored at once.
        asset = _resolver->DataAssetAt(*j, PathOf(name));
    }
    TW_LIST_ADVANCE();
}

void JsonReader::TemplateField(std::string_view name, std::shared_ptr<const Template>& templ) {
    const json* j = Take(name);
    if (!j) return;
    if (j->is_null()) {
        templ.reset();
    } else {
        bool shaped = j->is_object() && ((j->contains("template") && (*j)["template"].is_string()) ||
                                         (j->contains("external") && (*j)["external"].is_number_unsigned()));
        if (!shaped) Fail(name, "a template {\"template\": \"Folder/Name\"} or null");
        if (!_resolver) Fail(name, "no template reference here");
        templ = _resolver->TemplateAt(*j, PathOf(name));
    }
    TW_LIST_ADVANCE();
}

// False for an absent or null record; the caller must then skip EndRecord, as nothing was pushed.
bool JsonReader::BeginRecord(std::string_view name) {
    const json* j = Take(name);
    if (!j) return false;
    if (j->is_null()) {
        // No EndRecord follows a null element, so the list has to step past it here.
        TW_LIST_ADVANCE();
        return false;
    }
    if (!j->is_object()) Fail(name, "an object (a record of fields)");
    // Taken before the push, because PathOf describes a child of the top frame.
    std::string path = PathOf(name);
    _stack.push_back({j, std::move(path)});
    return true;
}

// Adds the full paths of keys nobody asked for. Lists are left out, as their elements have no
// names to match.
void JsonReader::Unused(Frame& f) {
    if (!_collectUnknown || f.list) return;
    for (auto it = f.node->begin(); it != f.node->end(); ++it)
        if (!f.used.count(it.key())) _unknown.push_back(f.path.empty() ? it.key() : f.path + "." + it.key());
}

// Unused keys are collected while the frame still exists. After the pop the top is the parent, so
// if that is a list, the advance moves it past the record just finished.
void JsonReader::EndRecord() {
    Unused(_stack.back());
    _stack.pop_back();
    TW_LIST_ADVANCE();
}

// `size` is set only when this returns true. The list starts at element 0, and each read or
// finished container inside it moves one further.
bool JsonReader::BeginList(std::string_view name, std::size_t& size) {
    const json* j = Take(name);
    if (!j) return false;
    if (j->is_null()) {
        TW_LIST_ADVANCE();
        return false;
    }
    if (!j->is_array()) Fail(name, "an array");
    size = j->size();
    std::string path = PathOf(name);
    _stack.push_back({j, std::move(path), true});
    return true;
}

void JsonReader::EndList() {
    _stack.pop_back();
    TW_LIST_ADVANCE();
}

// Call it once all reading is done. Nested records were checked as they closed, but the root has
// no EndRecord, so it is checked here; switching collection off keeps a second call from listing
// its keys twice.
std::vector<std::string> JsonReader::UnknownFields() {
    if (_collectUnknown && !_stack.empty()) {
        Unused(_stack.front());
        _collectUnknown = false;
    }
    return _unknown;
}

#undef TW_LIST_ADVANCE

// ---------------------------------------------------------------- writer

JsonWriter::JsonWriter(json& out, WriteResolver* resolver) : _resolver(resolver) {
    // An existing object keeps its other keys; anything else is replaced by an empty object.
    if (!out.is_object()) out = json::object();
    _stack.push_back(&out);
}

// Goes through the shortest decimal text that gives the same float back, then parses that as a
// double. 0.1f is stored as 0.1, where a direct conversion would give 0.10000000149011612.
json JsonWriter::Number(float v) {
    if (!std::isfinite(v)) return v;  // written as null; reading it back reports the field
    char buf[32];
    // to_chars writes no terminator, so one byte is held back for the one strtod needs.
    auto res = std::to_chars(buf, buf + sizeof buf - 1, v);
    *res.ptr = '\0';
    return std::strtod(buf, nullptr);
}

json JsonWriter::Numbers(std::initializer_list<float> values) {
    json out = json::array();
    for (float v : values) out.push_back(Number(v));
    return out;
}

// Appends to an open list, ignoring the name, or sets the key in an open record, replacing an
// earlier value. The returned reference is good until the same container grows again.
json& JsonWriter::Put(std::string_view name, json value) {
    json& top = *_stack.back();
    if (top.is_array()) {
        top.push_back(std::move(value));
        return top.back();
    }
    json& slot = top[std::string(name)];
    slot = std::move(value);
    return slot;
}

void JsonWriter::Reference(std::string_view name, ObjectRefBase& ref) {
    // An empty reference, or a writer without a resolver, gives an explicit null, so the field
    // still appears in the file.
    Put(name, _resolver && ref.GetObject() ? _resolver->Reference(ref) : json(nullptr));
}

void JsonWriter::DataAssetField(std::string_view name, std::shared_ptr<DataAsset>& asset) {
    Put(name, _resolver && asset ? _resolver->DataAssetValue(asset) : json(nullptr));
}

void JsonWriter::TemplateField(std::string_view name, std::shared_ptr<const Template>& templ) {
    Put(name, _resolver && templ ? _resolver->TemplateValue(templ) : json(nullptr));
}

bool JsonWriter::BeginRecord(std::string_view name) {
    json& slot = Put(name, json::object());
    // The pointer stays valid while the child is open, because writes go to the top of the stack
    // and the parent does not grow until the child is closed.
    _stack.push_back(&slot);
    return true;
}

// The size is not needed, since Put grows the array one element at a time.
bool JsonWriter::BeginList(std::string_view name, std::size_t&) {
    json& slot = Put(name, json::array());
    _stack.push_back(&slot);
    return true;
}

}  // namespace Engine
