/*
 * Turns JSON files under one root folder into templates, scenes and shared data assets, and writes
 * live objects back to such files. Text is checked, parsed into a Template tree, then handed to a
 * Builder that first fills components off the world and afterwards creates the objects and wires
 * their references. Copying a live object takes the same road: it is written into a temporary
 * Template and built again. The caches, the root folder and the sets of loads in progress sit in
 * one process-wide Database, and nested loads come back through the same public load functions.
 */
#include "engine/assets/AssetDatabase.h"
#include "engine/assets/Template.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <unordered_map>

#include "engine/assets/ComponentRegistry.h"
#include "engine/assets/JsonVisitors.h"
#include "engine/platform/Log.h"

#ifndef TW_ASSETS_DIR
// This fallback is a relative path, so it is looked up from the process's working directory unless
// the build defines the macro or SetRoot replaces the root.
#define TW_ASSETS_DIR "assets"
#endif

namespace Engine {

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Builds the one-line message, for example "Level_1.json: field objects[0].layer: expected an
// integer from 0 to 31". The field part is dropped when the fault concerns the file as a whole.
std::string Describe(const std::string& file, const std::string& field, const std::string& expected) {
    std::string out = file;
    if (!field.empty()) out += ": field " + field;
    out += ": expected " + expected;
    return out;
}

}  // namespace

// The base class is initialised before the members, so Describe reads the three strings before
// they are moved from. Keep the message in the base initialiser for that reason.
AssetError::AssetError(std::string file, std::string field, std::string expected)
    : std::runtime_error(Describe(file, field, expected)),
      _file(std::move(file)),
      _field(std::move(field)),
      _expected(std::move(expected)) {}

namespace {

// Parsed templates no one holds any more are kept up to this many besides the one loaded last
// (the least recently loaded go first): a level played again (a restart) is not parsed again,
// and playing through many levels keeps no more than the last three levels' templates (a few
// hundred kB each).
constexpr std::size_t kKeptUnusedTemplates = 2;

// A cache entry. `lastLoad` is a stamp from the counter Database::loads, not a time; a smaller
// number means the template was asked for longer ago.
struct CachedTemplate {
    std::shared_ptr<const Template> templ;
    std::uint64_t lastLoad = 0;
};

// The state behind the static functions of AssetDatabase. Keys of the four containers are
// normalised paths without ".json". The two "loading" containers hold an entry only while that
// file is being read, and both load functions remove it on success and on failure.
struct Database {
    fs::path root = TW_ASSETS_DIR;
    std::map<std::string, CachedTemplate> templates;
    std::uint64_t loads = 0;
    std::set<std::string> loadingTemplates;
    std::map<std::string, std::shared_ptr<DataAsset>> assets;
    std::map<std::string, std::shared_ptr<DataAsset>> loadingAssets;
    EventToken resetToken = 0;

    Database() {
        // A reset of the world drops both caches, so nothing loaded before it is handed out by a
        // later load. Templates and assets that someone still holds live on through their shared
        // pointers.
        resetToken = World::Resetting().Subscribe([this] {
            templates.clear();
            assets.clear();
        });
    }
};

// Built on first use, so the subscription to the world's reset event is made then and not during
// static initialisation.
Database& Db() {
    static Database db;
    return db;
}

// Evicts one entry per round until no more than kKeptUnusedTemplates unused ones remain. With
// unused entries stamped 4, 7 and 9, the first round counts three and erases 4, and the second
// counts two and returns.
void TrimUnusedTemplates(Database& db) {
    for (;;) {
        std::size_t unused = 0;
        auto oldest = db.templates.end();
        for (auto it = db.templates.begin(); it != db.templates.end(); ++it) {
            // A count of one means the cache is the sole owner. Templates held elsewhere are
            // neither counted nor evicted, since dropping them would free no memory and would make
            // the next load parse a second copy.
            if (it->second.templ.use_count() != 1) continue;
            ++unused;
            if (oldest == db.templates.end() || it->second.lastLoad < oldest->second.lastLoad) oldest = it;
        }
        if (unused <= kKeptUnusedTemplates) return;
        db.templates.erase(oldest);
    }
}

// "Levels/Level_1", "Levels/Level_1.json" and "./Levels//Level_1" are the same asset.
std::string NormalizeKey(const std::string& path) {
    // The normalisation is purely textual and does not touch the disk, so it also works for files
    // that do not exist yet. "./Levels//Level_1.json" becomes "Levels/Level_1".
    fs::path p = fs::path(path).lexically_normal();
    std::string s = p.generic_string();
    // The size test keeps a path that consists of ".json" alone from shrinking to nothing.
    if (s.size() > 5 && s.compare(s.size() - 5, 5, ".json") == 0) s.resize(s.size() - 5);
    return s;
}

// Finds the name under the object's dynamic type, because typeid looks through a reference to a
// polymorphic class. The demangled text is allocated with malloc, hence std::free as the deleter;
// if demangling fails the raw type name is used.
std::string DataAssetTypeName(const DataAsset& asset) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(typeid(asset).name(), nullptr, nullptr, &status), std::free);
    std::string full = status == 0 && demangled ? demangled.get() : typeid(asset).name();
    return ComponentRegistry::UnqualifiedName(full);
}

// Asset files nest objects and values at most this deep; deeper input is refused before anything
// walks it (every later step over a file's objects recurses).
constexpr std::size_t kMaxJsonDepth = 256;

// Walks a document without building it, keeping the path of the value being read, so that a
// fault (a syntax error, a number out of range, too deep a nesting) names the field it is in.
class JsonChecker {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    // The parser calls these handlers as it reads, and a false return stops it. Scalars need no
    // inspection; they matter here only because they advance the index of an enclosing array.
    bool null() { return Value(); }
    bool boolean(bool) { return Value(); }
    bool number_integer(number_integer_t) { return Value(); }
    bool number_unsigned(number_unsigned_t) { return Value(); }
    bool number_float(number_float_t, const string_t&) { return Value(); }
    bool string(string_t&) { return Value(); }
    bool binary(binary_t&) { return Value(); }
    bool start_object(std::size_t) { return Open(false); }
    // The key stays in the frame until the next one replaces it, so a fault inside the value, or
    // right after it, is reported under this key.
    bool key(string_t& k) {
        _frames.back().key = k;
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(true); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        _field = Path();
        // "[json.exception.parse_error.101] parse error at line 3, column 7: ..." without the tag.
        std::string what = e.what();
        // The tag is cut only when the text starts with it and its closing bracket is found.
        // Out-of-range numbers arrive here as well, with a tag of the same form.
        if (auto close = what.find("] "); what.rfind("[json.exception.", 0) == 0 && close != std::string::npos)
            what.erase(0, close + 2);
        _expected = "well-formed JSON (" + what + ")";
        return false;
    }

    // Throws an AssetError naming `file` and the field when `text` is not a document we read.
    void Check(const std::string& text, const std::string& file) {
        // The result of the parse is not needed: both ways of stopping early fill `_expected`, so
        // an empty `_expected` means the document was accepted. A checker serves one document, as
        // its frames and messages are not cleared.
        json::sax_parse(text, this, nlohmann::detail::input_format_t::json, /*strict=*/true);
        if (!_expected.empty()) throw AssetError(file, _field, _expected);
    }

private:
    // One open object or array. `index` is the position of the element being read in an array, and
    // `key` is the last key seen in an object; the other one stays unused.
    struct Frame {
        bool array;
        std::size_t index = 0;
        std::string key;
    };
    // Called once a value is complete. In an array the index then points at the next element, so a
    // fault in the third element is reported as [2].
    bool Value() {
        if (!_frames.empty() && _frames.back().array) ++_frames.back().index;
        return true;
    }
    bool Open(bool array) {
        // The test comes before the push: with 256 containers open, the 257th is refused, and the
        // path names the place where it would have started.
        if (_frames.size() >= kMaxJsonDepth) {
            _field = Path();
            _expected = "at most " + std::to_string(kMaxJsonDepth) + " levels of nested objects and arrays";
            return false;
        }
        _frames.push_back({array, 0, {}});
        return true;
    }
    bool Close() {
        // The container is removed first, so that Value() counts it as one finished element of the
        // array around it, if there is one.
        _frames.pop_back();
        return Value();
    }
    // The path of the value being read, shortened in the middle when it is long.
    std::string Path() const {
        // Joins the open frames from the outside in, such as "objects[2].components[0].fields". An
        // object whose first key has not been read yet adds nothing.
        std::string out;
        auto part = [&](std::size_t i) {
            const Frame& f = _frames[i];
            if (f.array) out += "[" + std::to_string(f.index) + "]";
            else if (!f.key.empty()) out += (out.empty() ? "" : ".") + f.key;
        };
        const std::size_t n = _frames.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Above 16 levels only the first eight and the last eight are printed. With 20 levels,
            // parts 0 to 7 are followed by "...(4 more levels)..." and the loop jumps to part 12.
            if (n > 16 && i == 8) {
                out += "...(" + std::to_string(n - 16) + " more levels)...";
                i = n - 8;
            }
            part(i);
        }
        return out;
    }
    std::vector<Frame> _frames;
    std::string _field, _expected;
};

// Parses an asset file's text; every fault is an AssetError naming the file and, where it lies
// in a value, the field.
json ParseAssetJson(const std::string& text, const std::string& file) {
    // The text is read twice: the checker finds faults with their field and limits the nesting,
    // and only then is the tree built. Building first would create deep trees before the limit
    // could refuse them.
    JsonChecker checker;
    checker.Check(text, file);
    try {
        return json::parse(text);
    } catch (const json::exception& e) {
        throw AssetError(file, "", std::string("well-formed JSON (") + e.what() + ")");
    }
}

json ReadJsonFile(const std::string& assetPath, std::string& fileOut) {
    fs::path file = AssetDatabase::ResolvePath(assetPath);
    // Set before the file is opened, so the caller has the resolved name for its own errors and
    // this function for the ones below.
    fileOut = file.string();
    // Opened at the end so that tellg gives the size. Binary mode keeps that size equal to the
    // number of characters read on platforms that translate line ends.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) throw AssetError(fileOut, "", "an existing, readable asset file");
    // Read in one piece at its size: a stream buffer that doubles as it fills leaves its smaller
    // copies behind between the blocks of the parse.
    const std::streamoff size = in.tellg();
    std::string text;
    // An empty file skips the read and is then refused by the parser as malformed JSON. A short
    // read is an error, so a partly read file never reaches the parser.
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.seekg(0);
        in.read(text.data(), size);
        if (in.gcount() != size) throw AssetError(fileOut, "", "an existing, readable asset file");
    }
    return ParseAssetJson(text, fileOut);
}

// ---------------------------------------------------------------- file structure

std::string TypeOf(const json& j) {
    // Containers are summarised, because dumping a large one would swamp the message. Other values
    // are cut to 37 characters plus "...", which makes 40 at most.
    if (j.is_array()) return "an array of " + std::to_string(j.size());
    if (j.is_object()) return "an object";
    std::string text = j.dump();
    return text.size() > 40 ? text.substr(0, 37) + "..." : text;
}

// Loads what a field names by path; a fault in that file is reported as a fault of the field.
template <typename F>
auto LoadReferenced(const std::string& file, const std::string& field, const char* what, F&& load) {
    try {
        return load();
    } catch (const AssetError& e) {
        // The inner message is kept in parentheses, so a chain of files reads from the outermost
        // field to the real cause. Exceptions of other types pass through unchanged.
        throw AssetError(file, field, std::string(what) + " that loads (" + e.what() + ")");
    }
}

// `found` is only turned into text on failure, but the caller builds the `field` and `expected`
// strings each time.
void Expect(bool ok, const std::string& file, const std::string& field, const std::string& expected, const json& found) {
    if (!ok) throw AssetError(file, field, expected + ", found " + TypeOf(found));
}

// Consumes `j`: the transform and the component fields are moved out of the file's parse tree into
// the template, not copied, so a template costs no second copy of its file while it is parsed and
// its values stay where the parser put them.
TemplateObject ParseObject(json& j, const std::string& file, const std::string& path, std::set<std::string>& ids) {
    Expect(j.is_object(), file, path, "an object description (a JSON object)", j);
    // Unknown keys stop the load instead of being ignored, so a misspelt "childern" cannot
    // silently lose a branch. Unknown names inside "fields" are treated more gently: Builder::Warn
    // logs them.
    static const std::set<std::string> known{"id", "name", "active", "layer", "tag", "transform", "components", "children"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key()))
            throw AssetError(file, path + "." + it.key(),
                             "one of id, name, active, layer, tag, transform, components, children");
    TemplateObject o;
    o.fieldPath = path;
    if (j.contains("id")) {
        const json& id = j["id"];
        Expect(id.is_string() && !id.get<std::string>().empty(), file, path + ".id", "a non-empty string", id);
        o.id = id.get<std::string>();
        // Builder::Reference splits a reference at its first colon, so an id containing one could
        // not be addressed.
        if (o.id.find(':') != std::string::npos)
            throw AssetError(file, path + ".id", "an id without ':' (it separates an id from a component type)");
        // `ids` is shared by the whole file, not by one branch, because references look objects up
        // by id alone. insert reports a duplicate through its second result.
        if (!ids.insert(o.id).second)
            throw AssetError(file, path + ".id", "an id used by no other object of the file ('" + o.id + "' is taken)");
    }
    if (j.contains("name")) {
        Expect(j["name"].is_string(), file, path + ".name", "a string", j["name"]);
        o.name = j["name"].get<std::string>();
    }
    if (j.contains("active")) {
        Expect(j["active"].is_boolean(), file, path + ".active", "true or false", j["active"]);
        o.active = j["active"].get<bool>();
    }
    if (j.contains("layer")) {
        const json& l = j["layer"];
        // A number written with a fraction is refused even when it is whole, so 3.0 is not a
        // layer.
        Expect(l.is_number_integer() || l.is_number_unsigned(), file, path + ".layer", "an integer from 0 to 31", l);
        // An unsigned value too large for the signed type comes out negative here, so the range
        // test below refuses it as well. The narrowing to int happens only after that test.
        auto v = l.get<std::int64_t>();
        if (v < 0 || v > 31) throw AssetError(file, path + ".layer", "an integer from 0 to 31, found " + l.dump());
        o.layer = static_cast<int>(v);
    }
    if (j.contains("tag")) {
        Expect(j["tag"].is_string(), file, path + ".tag", "a string", j["tag"]);
        o.tag = j["tag"].get<std::string>();
    }
    if (j.contains("transform")) {
        json& t = j["transform"];
        // Null is accepted and kept as null, which ObjectToJson later treats as no transform data
        // and leaves out.
        Expect(t.is_object() || t.is_null(), file, path + ".transform", "an object of transform fields", t);
        o.transform = std::move(t);
    }
    if (j.contains("components")) {
        json& cs = j["components"];
        Expect(cs.is_array(), file, path + ".components", "an array of components", cs);
        o.components.reserve(cs.size());
        for (std::size_t i = 0; i < cs.size(); ++i) {
            std::string cp = path + ".components[" + std::to_string(i) + "]";
            json& c = cs[i];
            Expect(c.is_object(), file, cp, "a component {\"type\": ..., \"fields\": {...}}", c);
            for (auto it = c.begin(); it != c.end(); ++it)
                if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
                    throw AssetError(file, cp + "." + it.key(), "one of type, enabled, fields");
            TemplateObject::ComponentData d;
            // Presence is tested first because operator[] on a mutable JSON object would insert
            // the missing key. A missing type is reported as "found null" through the empty value.
            Expect(c.contains("type") && c["type"].is_string(), file, cp + ".type", "a component type name",
                   c.contains("type") ? c["type"] : json());
            d.type = c["type"].get<std::string>();
            // Transforms are not entries of the component list: CreateObject uses the one the new
            // object already has. The code that checks and resolves references relies on this and
            // treats the type name "Transform" separately.
            if (d.type == "Transform")
                throw AssetError(file, cp + ".type", "the transform under the object's \"transform\", not as a component");
            if (!ComponentRegistry::HasComponent(d.type))
                throw AssetError(file, cp + ".type", "a registered component type (no type '" + d.type + "')");
            if (c.contains("enabled")) {
                Expect(c["enabled"].is_boolean(), file, cp + ".enabled", "true or false", c["enabled"]);
                d.enabled = c["enabled"].get<bool>();
            }
            if (c.contains("fields")) {
                Expect(c["fields"].is_object() || c["fields"].is_null(), file, cp + ".fields", "an object of fields",
                       c["fields"]);
                d.fields = std::move(c["fields"]);
            }
            o.components.push_back(std::move(d));
        }
    }
    // The recursion is bounded by the nesting limit of the checker. The file's root object takes
    // one level and each object two, its array and itself, so 127 objects inside one another use
    // 255 levels and one more would need 257.
    if (j.contains("children")) {
        json& ch = j["children"];
        Expect(ch.is_array(), file, path + ".children", "an array of objects", ch);
        o.children.reserve(ch.size());
        for (std::size_t i = 0; i < ch.size(); ++i)
            o.children.push_back(ParseObject(ch[i], file, path + ".children[" + std::to_string(i) + "]", ids));
    }
    return o;
}

// Consumes `root` (see ParseObject).
std::shared_ptr<Template> ParseFile(json& root, const std::string& file, const std::string& assetPath) {
    // Reads the outer object of a scene or template file. `file` is used in messages, while
    // `assetPath` is the cache key and is empty for text that was not loaded by path.
    Expect(root.is_object(), file, "", "a JSON object with \"objects\"", root);
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "name" && it.key() != "objects")
            throw AssetError(file, it.key(), "one of name, objects");
    auto t = std::make_shared<Template>();
    t->path = assetPath;
    t->file = file;
    if (root.contains("name")) {
        Expect(root["name"].is_string(), file, "name", "a string", root["name"]);
        t->sceneName = root["name"].get<std::string>();
    }
    std::set<std::string> ids;
    // A file without "objects" gives a template without roots. LoadTemplate refuses that, while
    // LoadScene accepts it as an empty scene.
    if (root.contains("objects")) {
        json& objs = root["objects"];
        Expect(objs.is_array(), file, "objects", "an array of objects", objs);
        t->roots.reserve(objs.size());
        for (std::size_t i = 0; i < objs.size(); ++i)
            t->roots.push_back(ParseObject(objs[i], file, "objects[" + std::to_string(i) + "]", ids));
    }
    return t;
}

// The reverse of ParseObject. Values left out here are filled on reading by the defaults of
// TemplateObject, so those must stay active, layer 0 and tag "Untagged", or saved files would
// change their meaning.
json ObjectToJson(const TemplateObject& o) {
    json j = json::object();
    if (!o.id.empty()) j["id"] = o.id;
    j["name"] = o.name;
    if (!o.active) j["active"] = false;
    if (o.layer != 0) j["layer"] = o.layer;
    if (o.tag != "Untagged") j["tag"] = o.tag;
    if (!o.transform.is_null()) j["transform"] = o.transform;
    if (!o.components.empty()) {
        json cs = json::array();
        for (auto& c : o.components) {
            json cj = {{"type", c.type}};
            if (!c.enabled) cj["enabled"] = false;
            cj["fields"] = c.fields.is_null() ? json::object() : c.fields;
            cs.push_back(std::move(cj));
        }
        j["components"] = std::move(cs);
    }
    if (!o.children.empty()) {
        json ch = json::array();
        for (auto& c : o.children) ch.push_back(ObjectToJson(c));
        j["children"] = std::move(ch);
    }
    return j;
}

// ---------------------------------------------------------------- building copies

// Builds the objects of a template in two steps: Prepare makes and fills every component off the
// world (this is where every field and reference is checked), Create puts the objects into the
// world inside the caller's activation batch and wires the references.
class Builder final : public ReadResolver {
public:
    // Keeps a reference to the template, and the prepared objects point into it, so the template
    // must outlive the builder. `reportUnknown` is on for checks and scene loads and off for
    // instantiation, which would otherwise repeat the same warnings for each copy.
    Builder(const Template& t, bool reportUnknown) : _t(t), _reportUnknown(reportUnknown) {
        Index(_t.roots);
    }

    // Makes every component and checks every field, references included, so that Create can
    // only fail on what the world itself refuses.
    void Prepare() {
        // Filling the components calls back into Reference, DataAssetAt and TemplateAt of this
        // builder, so the fixups are complete when this loop ends.
        for (auto& r : _t.roots) _roots.push_back(PrepareObject(r));
        std::unordered_map<std::string, const Prepared*> byId;
        std::vector<const Prepared*> open;
        // Pointers to the prepared objects are taken only now, because the vectors holding them
        // have stopped growing and will not move them any more.
        for (auto& r : _roots) open.push_back(&r);
        while (!open.empty()) {
            const Prepared* p = open.back();
            open.pop_back();
            if (!p->t->id.empty()) byId[p->t->id] = p;
            for (auto& c : p->children) open.push_back(&c);
        }
        for (const auto& f : _fixups) {
            // External references are left to Wire, since their target may die before then. A
            // reference to the scene object itself needs no matching component, and Reference has
            // already checked its id.
            if (f.external >= 0 || f.ref->RefersToSceneObject()) continue;
            // at() finds the id because Reference refused ids missing from the index, and that
            // index covers the same objects.
            const Prepared* target = byId.at(f.id);
            bool found = false;
            for (const auto& c : target->components) found = found || f.ref->Accepts(*c, f.type);
            // The prepared component list holds no transform, as the world supplies it with the
            // object. A scratch one answers whether the field would take it, but only when the
            // reference names no type or names the transform.
            if (!found && (f.type.empty() || f.type == "Transform")) {
                Transform scratch;
                found = f.ref->Accepts(scratch, "");
            }
            if (!found)
                throw AssetError(_t.file, f.field,
                                 "a reference to an object or component of the field's type (object '" + f.id +
                                     "' has none" + (f.type.empty() ? "" : " of type '" + f.type + "'") + ")");
        }
    }

    // Creates every root (the first under `parent`); on any failure nothing stays in the world.
    std::vector<SceneObject*> Create(Transform* parent) {
        std::vector<SceneObject*> created;
        // Remembers for each root whether it is still alive. A raw pointer in `created` may
        // outlive its object, so the cleanup asks the token before it touches the pointer.
        std::vector<std::weak_ptr<void>> tokens;
        try {
            // Each root gets the same `parent`; LoadScene passes null. Creation moves the prepared
            // components out, so Create can run once per builder, after Prepare.
            for (auto& r : _roots) {
                SceneObject* o = CreateObject(r, parent);
                created.push_back(o);
                tokens.push_back(o->LifeToken());
            }
            // Runs after the last root exists, so a reference may point to an object that comes
            // later in the file or under another root.
            Wire();
        } catch (...) {
            for (std::size_t i = 0; i < created.size(); ++i)
                if (!tokens[i].expired()) World::DestroyImmediate(created[i]);
            throw;
        }
        return created;
    }

    // Called while a component reads its fields. No target object exists yet, so the reference is
    // checked against the template and noted as a fixup for Wire. The index -1 marks a target
    // inside the template.
    void Reference(const json& value, ObjectRefBase& ref, const std::string& field) override {
        Fixup f{&ref, {}, {}, -1, field};
        if (value.contains("external")) {
            auto index = value["external"].get<std::size_t>();
            // ParseFile adds no externals, so an "external" written in a file is refused here.
            // Only copies of live objects carry them.
            if (index >= _t.externals.size()) throw AssetError(_t.file, field, "a known external reference");
            f.external = static_cast<long>(index);
        } else {
            std::string text = value["ref"].get<std::string>();
            // "o3:Light" gives id "o3" and type "Light". Plain "o3" has no colon, so substr takes
            // the whole text and the type stays empty.
            auto colon = text.find(':');
            f.id = text.substr(0, colon);
            if (colon != std::string::npos) f.type = text.substr(colon + 1);
            auto it = _ids.find(f.id);
            if (it == _ids.end())
                throw AssetError(_t.file, field, "a reference to an object id of this file (no object has id '" + f.id + "')");
            // Compares type names exactly as the template lists them. Whether the field can hold
            // such a component is tested later, in Prepare.
            if (!f.type.empty() && f.type != "Transform") {
                bool found = false;
                for (auto& c : it->second->components) found = found || c.type == f.type;
                if (!found)
                    throw AssetError(_t.file, field,
                                     "a component the object has (object '" + f.id + "' has no '" + f.type + "')");
            }
        }
        _fixups.push_back(std::move(f));
    }

    std::shared_ptr<DataAsset> DataAssetAt(const json& value, const std::string& field) override {
        if (value.contains("external")) {
            auto index = value["external"].get<std::size_t>();
            if (index >= _t.externals.size()) throw AssetError(_t.file, field, "a known external data asset");
            // The copy shares the original's asset by pointer, which also works for an asset made
            // in code that has no path to load it from.
            return _t.externals[index].asset;
        }
        return LoadReferenced(_t.file, field, "a data asset",
                              [&] { return AssetDatabase::LoadDataAsset(value["asset"].get<std::string>()); });
    }

    std::shared_ptr<const Template> TemplateAt(const json& value, const std::string& field) override {
        if (value.contains("external")) {
            auto index = value["external"].get<std::size_t>();
            if (index >= _t.externals.size()) throw AssetError(_t.file, field, "a known external template");
            return _t.externals[index].templ;
        }
        // A nested load goes through the cache and its guard, so a template that contains itself,
        // directly or through others, is stopped there.
        return LoadReferenced(_t.file, field, "a template",
                              [&] { return AssetDatabase::LoadTemplate(value["template"].get<std::string>()); });
    }

private:
    // An object filled but not yet in the world. Components are held by pointer, so their
    // addresses stay the same when a Prepared is moved; the fixups depend on that.
    struct Prepared {
        const TemplateObject* t;
        Vec3 position;
        Quat rotation;
        Vec3 scale;
        std::vector<std::unique_ptr<Component>> components;
        std::vector<Prepared> children;
    };
    // A reference waiting for its target. `ref` points into a component that is owned first by a
    // Prepared and then by the scene object, so the component instance itself must not be replaced
    // in between.
    struct Fixup {
        ObjectRefBase* ref;
        std::string id;
        std::string type;
        long external;
        std::string field;
    };

    void Index(const std::vector<TemplateObject>& list) {
        for (auto& o : list) {
            // Objects without an id are skipped, as no reference can name them, but their children
            // are still indexed.
            if (!o.id.empty()) _ids[o.id] = &o;
            Index(o.children);
        }
    }

    void Warn(JsonReader& r) {
        if (!_reportUnknown) return;
        for (auto& f : r.UnknownFields()) Log::Warning(_t.file + ": field " + f + " is not a field of its type; ignored");
    }

    Prepared PrepareObject(const TemplateObject& o) {
        Prepared p;
        p.t = &o;
        {
            // The real transform comes with the object from the world, so the fields are read into
            // a scratch one and only the resulting pose is kept. The reader gets no resolver here.
            Transform scratch;
            JsonReader r(o.transform, _t.file, o.fieldPath + ".transform", nullptr);
            r.SetCollectUnknown(_reportUnknown);
            scratch.Serialize(r);
            Warn(r);
            p.position = scratch.LocalPosition();
            p.rotation = scratch.LocalRotation();
            p.scale = scratch.LocalScale();
        }
        for (std::size_t i = 0; i < o.components.size(); ++i) {
            const auto& d = o.components[i];
            std::string cp = o.fieldPath + ".components[" + std::to_string(i) + "]";
            auto c = ComponentRegistry::CreateComponent(d.type);
            if (!c) throw AssetError(_t.file, cp + ".type", "a registered component type (no type '" + d.type + "')");
            c->SetEnabled(d.enabled);
            // Passing `this` as the resolver is what routes references and assets in the fields to
            // this builder. The path includes the type, as in
            // "objects[0].components[1](Light).fields".
            JsonReader r(d.fields, _t.file, cp + "(" + d.type + ").fields", this);
            r.SetCollectUnknown(_reportUnknown);
            c->Serialize(r);
            Warn(r);
            p.components.push_back(std::move(c));
        }
        for (auto& child : o.children) p.children.push_back(PrepareObject(child));
        return p;
    }

    SceneObject* CreateObject(Prepared& p, Transform* parent) {
        // Name, layer, tag, pose and active state are set before the first component is added, so
        // components join an object that is already configured. The pose is local and therefore
        // relative to `parent`.
        SceneObject* o = World::CreateObject(p.t->name, parent);
        o->SetLayer(p.t->layer);
        o->SetTag(p.t->tag);
        Transform& tr = o->GetTransform();
        tr.SetLocalPosition(p.position);
        tr.SetLocalRotation(p.rotation);
        tr.SetLocalScale(p.scale);
        if (!p.t->active) o->SetActive(false);
        // Wire looks the target up here by id. Ids are unique within a file, and LiveWriter
        // numbers its own.
        if (!p.t->id.empty()) _made[p.t->id] = o;
        for (auto& c : p.components) o->AddComponent(std::move(c));
        // The loop above leaves only null pointers behind, so they are dropped.
        p.components.clear();
        for (auto& child : p.children) CreateObject(child, &tr);
        return o;
    }

    void Wire() {
        for (auto& f : _fixups) {
            if (f.external >= 0) {
                const auto& e = _t.externals[static_cast<std::size_t>(f.external)];
                // The token is asked first because `e.object` is a raw pointer that must not be
                // used once the object is gone. Such a reference is cleared, not treated as an
                // error.
                if (e.token.expired() || !e.object) {
                    f.ref->Clear();
                } else if (auto* so = dynamic_cast<SceneObject*>(e.object)) {
                    f.ref->ResolveOn(so, "");
                } else if (auto* c = dynamic_cast<Component*>(e.object)) {
                    // An external component is found again by its type name on the object that
                    // owns it.
                    f.ref->ResolveOn(&c->GetSceneObject(), e.componentType);
                } else {
                    f.ref->Clear();
                }
                continue;
            }
            SceneObject* target = _made.at(f.id);
            // Prepare has already matched the target, so a failure here means the created object
            // differs from the prepared one. The exception lets Create remove the roots it has
            // made.
            if (!f.ref->ResolveOn(target, f.type))
                throw AssetError(_t.file, f.field,
                                 "a reference to an object or component of the field's type (object '" + f.id +
                                     "' has none" + (f.type.empty() ? "" : " of type '" + f.type + "'") + ")");
        }
    }

    const Template& _t;
    bool _reportUnknown;
    std::unordered_map<std::string, const TemplateObject*> _ids;
    std::vector<Prepared> _roots;
    std::vector<Fixup> _fixups;
    std::unordered_map<std::string, SceneObject*> _made;
};

// Checks a parsed file by preparing (but not creating) every object of it.
void Validate(const Template& t) {
    // The components made here are destroyed with the builder. Loading the data assets and
    // templates the fields name is part of the check, so a broken nested file fails the outer one
    // too.
    Builder b(t, true);
    b.Prepare();
}

std::vector<SceneObject*> InstantiateAll(const Template& t, Transform* parent) {
    Builder b(t, false);
    // Runs before the batch opens and before any object exists, so a bad field leaves the world as
    // it was. The batch then stays open until the references are wired.
    b.Prepare();
    World::ActivationBatch batch;
    return b.Create(parent);
}

// ---------------------------------------------------------------- writing live objects

class LiveWriter final : public WriteResolver {
public:
    // `copy`: references that leave the hierarchy are kept as externals of `out`; otherwise
    // (saving to a file) they are written as null with a warning.
    LiveWriter(Template& out, bool copy) : _out(out), _copy(copy) {}

    void AssignIds(const SceneObject& o) {
        // Numbers objects in depth-first order. The right side is evaluated first in C++17, so the
        // map is still empty for the first object and it becomes "o1".
        _ids[&o] = "o" + std::to_string(_ids.size() + 1);
        for (Transform* c : o.GetTransform().Children())
            if (!c->GetSceneObject().IsDestroying()) AssignIds(c->GetSceneObject());
    }

    TemplateObject Write(const SceneObject& o, const std::string& path) {
        TemplateObject t;
        // The id must exist already, so AssignIds has to cover all roots before the first Write.
        // Both walks skip children that are being destroyed; if their tests differed, at() would
        // throw.
        t.id = _ids.at(&o);
        t.name = o.Name();
        t.active = o.ActiveSelf();
        t.layer = o.Layer();
        t.tag = o.Tag();
        t.fieldPath = path;
        {
            json tj = json::object();
            JsonWriter w(tj, this);
            // Serialize serves reading and writing alike and is therefore not const. With a writer
            // the transform is only read.
            const_cast<Transform&>(o.GetTransform()).Serialize(w);
            t.transform = std::move(tj);
        }
        std::size_t index = 0;
        for (auto& c : o.Components()) {
            // The transform was written above under its own key. `index` advances only for
            // components that are written, so the paths match the positions in the resulting
            // template.
            if (c.get() == &o.GetTransform() || c->IsDestroying()) continue;
            std::string type = c->TypeName();
            std::string cp = path + ".components[" + std::to_string(index++) + "]";
            if (!ComponentRegistry::HasComponent(type))
                throw AssetError(_out.file, cp + ".type",
                                 "a registered component type ('" + type + "' is not registered, so it cannot be copied)");
            TemplateObject::ComponentData d;
            d.type = type;
            d.enabled = c->Enabled();
            d.fields = json::object();
            JsonWriter w(d.fields, this);
            c->Serialize(w);
            t.components.push_back(std::move(d));
        }
        std::size_t ci = 0;
        for (Transform* c : o.GetTransform().Children()) {
            if (c->GetSceneObject().IsDestroying()) continue;
            t.children.push_back(Write(c->GetSceneObject(), path + ".children[" + std::to_string(ci++) + "]"));
        }
        return t;
    }

    // Targets inside the written hierarchy become ids, so a copy refers to its own parts. Whatever
    // lies outside goes to External. A null reference stays null.
    json Reference(const ObjectRefBase& ref) override {
        Object* obj = ref.GetObject();
        if (!obj) return nullptr;
        if (auto* so = dynamic_cast<SceneObject*>(obj)) {
            auto it = _ids.find(so);
            if (it != _ids.end()) return {{"ref", it->second}};
            return External(obj, {});
        }
        if (auto* c = dynamic_cast<Component*>(obj)) {
            auto it = _ids.find(&c->GetSceneObject());
            if (it != _ids.end()) return {{"ref", it->second + ":" + c->TypeName()}};
            return External(obj, c->TypeName());
        }
        return External(obj, {});
    }

    json DataAssetValue(const std::shared_ptr<DataAsset>& asset) override {
        if (_copy) {
            // The entry is added first, so its index is the new size minus one. Each use adds its
            // own entry, even for an asset already listed.
            _out.externals.push_back({nullptr, {}, {}, asset, nullptr});
            return {{"external", _out.externals.size() - 1}};
        }
        if (!asset->AssetPath().empty()) return {{"asset", asset->AssetPath()}};
        Log::Warning(_out.file + ": a data asset made in code has no path; written as null");
        return nullptr;
    }

    json TemplateValue(const std::shared_ptr<const Template>& templ) override {
        if (_copy) {
            _out.externals.push_back({nullptr, {}, {}, nullptr, templ});
            return {{"external", _out.externals.size() - 1}};
        }
        // A template saved to a file can only be named by its path. One from ParseTemplate has an
        // empty path, so it is written as null.
        if (!templ->path.empty()) return {{"template", templ->path}};
        Log::Warning(_out.file + ": a template that was not loaded from a file has no path; written as null");
        return nullptr;
    }

private:
    json External(Object* obj, std::string type) {
        if (!_copy) {
            Log::Warning(_out.file + ": a reference to '" + obj->Name() +
                         "', outside the objects being saved, is written as null");
            return nullptr;
        }
        // The life token goes along with the raw pointer, so Wire can tell whether the object
        // still exists. An empty `type` means that the reference is to the object itself.
        _out.externals.push_back({obj, obj->LifeToken(), std::move(type), nullptr, nullptr});
        return {{"external", _out.externals.size() - 1}};
    }

    Template& _out;
    bool _copy;
    std::unordered_map<const SceneObject*, std::string> _ids;
};

std::shared_ptr<Template> WriteLive(const std::vector<const SceneObject*>& roots, bool copy, const std::string& file) {
    auto t = std::make_shared<Template>();
    t->file = file;
    LiveWriter w(*t, copy);
    // All roots get their ids before any is written, so references from one root to another stay
    // inside the template.
    for (auto* r : roots) w.AssignIds(*r);
    for (std::size_t i = 0; i < roots.size(); ++i)
        t->roots.push_back(w.Write(*roots[i], "objects[" + std::to_string(i) + "]"));
    return t;
}

// Objects created while the persistent scene held them come back to the active scene.
void MoveToActiveScene(const std::vector<SceneObject*>& roots) {
    // The holder is created in the active scene. Putting a root under it brings the root over, and
    // taking it out again leaves it there without a parent.
    SceneObject* holder = World::CreateObject("AssetDatabase.Holder");
    for (SceneObject* r : roots) {
        r->GetTransform().SetParent(&holder->GetTransform(), false);
        r->GetTransform().SetParent(nullptr, false);
    }
    World::DestroyImmediate(holder);
}

void WriteFile(const std::string& assetPath, const json& j) {
    fs::path file = AssetDatabase::ResolvePath(assetPath);
    std::error_code ec;
    // The error code is not looked at here, because a missing folder makes opening the temporary
    // file fail just below.
    fs::create_directories(file.parent_path(), ec);
    fs::path tmp = file;
    // The text goes to a temporary file beside the target and replaces it by a rename, so a failed
    // write leaves the earlier file in place. The inner block closes the stream before the rename.
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw AssetError(file.string(), "", "a writable location for the asset file");
        out << j.dump(2) << '\n';
        // Flushing explicitly brings out write errors, such as a full disk, that the destructor of
        // the stream would swallow.
        if (!out.flush()) throw AssetError(file.string(), "", "a writable location for the asset file");
    }
    fs::rename(tmp, file, ec);
    if (ec) throw AssetError(file.string(), "", "a writable location for the asset file (" + ec.message() + ")");
}

// Data assets read only data assets and templates; there are no scene objects to refer to.
class DataAssetResolver final : public ReadResolver {
public:
    // Resolves only by path: there is no template with externals behind a data asset, so the path
    // forms are the only ones accepted.
    explicit DataAssetResolver(std::string file) : _file(std::move(file)) {}
    void Reference(const json&, ObjectRefBase&, const std::string& field) override {
        throw AssetError(_file, field, "no object reference (a data asset has no objects to refer to)");
    }
    std::shared_ptr<DataAsset> DataAssetAt(const json& value, const std::string& field) override {
        if (!value.contains("asset")) throw AssetError(_file, field, "a data asset {\"asset\": \"Folder/Name\"}");
        return LoadReferenced(_file, field, "a data asset",
                              [&] { return AssetDatabase::LoadDataAsset(value["asset"].get<std::string>()); });
    }
    std::shared_ptr<const Template> TemplateAt(const json& value, const std::string& field) override {
        if (!value.contains("template")) throw AssetError(_file, field, "a template {\"template\": \"Folder/Name\"}");
        return LoadReferenced(_file, field, "a template",
                              [&] { return AssetDatabase::LoadTemplate(value["template"].get<std::string>()); });
    }

private:
    std::string _file;
};

// The writing side for data assets. Object references become null, in line with DataAssetResolver,
// which refuses them; assets and templates without a path become null too.
class PathWriter final : public WriteResolver {
public:
    json Reference(const ObjectRefBase&) override { return nullptr; }
    json DataAssetValue(const std::shared_ptr<DataAsset>& a) override {
        return a->AssetPath().empty() ? json(nullptr) : json{{"asset", a->AssetPath()}};
    }
    json TemplateValue(const std::shared_ptr<const Template>& t) override {
        return t->path.empty() ? json(nullptr) : json{{"template", t->path}};
    }
};

}  // namespace

// ---------------------------------------------------------------- field kinds

void TemplateRef::VisitField(FieldVisitor& v, std::string_view name) {
    // Visitors that do not handle asset fields pass over this field without an error.
    auto* a = dynamic_cast<AssetFieldVisitor*>(&v);
    if (!a) return;
    // A field missing from the file leaves the present template in place instead of clearing it.
    if (v.IsReading() && !v.Has(name)) return;
    a->TemplateField(name, _template);
}

// ---------------------------------------------------------------- database

void AssetDatabase::SetRoot(fs::path root) {
    Db().root = std::move(root);
    // Cache keys are relative to the root, so under a new root the same key would give back
    // content from the old folder.
    ClearCache();
}

const fs::path& AssetDatabase::Root() { return Db().root; }

fs::path AssetDatabase::ResolvePath(const std::string& path) {
    std::string key = NormalizeKey(path);
    fs::path rel(key);
    // Normalising has already folded inner steps, so "Levels/../Menu" is simply "Menu" and a ".."
    // that remains leads out of the folder and is refused. So are absolute paths, paths with a
    // root name and the root folder itself.
    bool inside = !key.empty() && key != "." && !rel.is_absolute() && !rel.has_root_name();
    for (auto& part : rel)
        if (part == "..") inside = false;
    if (!inside)
        throw AssetError(path, "", "an asset path relative to the assets folder, such as \"Levels/Level_1\"");
    // The key has lost its ".json", so the extension is added exactly once whether or not the
    // caller wrote it.
    return Db().root / (key + ".json");
}

bool AssetDatabase::Exists(const std::string& path) {
    try {
        std::error_code ec;
        return fs::is_regular_file(ResolvePath(path), ec);
    } catch (const AssetError&) {
        // A path that cannot be resolved counts as not existing, so callers can ask about any
        // text.
        return false;
    }
}

std::vector<std::string> AssetDatabase::List(const std::string& folder) {
    std::string key = NormalizeKey(folder);
    if (key == ".") key.clear();
    fs::path dir = Db().root;
    // ResolvePath is used for its checks on the folder name. It appends ".json", which
    // replace_extension removes again, so "Levels" ends as the folder Levels under the root.
    if (!key.empty()) dir = ResolvePath(key).replace_extension();
    std::vector<std::string> out;
    std::error_code ec;
    // Lists the folder itself, not its subfolders. A missing or unreadable folder sets the error
    // code and gives an empty list.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file() || it->path().extension() != ".json") continue;
        std::string name = it->path().stem().string();
        out.push_back(key.empty() ? name : key + "/" + name);
    }
    // The order of a directory iterator is unspecified, so sorting makes the result the same on
    // each run.
    std::sort(out.begin(), out.end());
    return out;
}

std::size_t AssetDatabase::ForgetUnusedTemplates(const std::string& keep) {
    auto& db = Db();
    const std::string kept = keep.empty() ? std::string() : NormalizeKey(keep);
    std::size_t gone = 0;
    for (auto it = db.templates.begin(); it != db.templates.end();) {
        // Unlike TrimUnusedTemplates this leaves no reserve: each template held only by the cache
        // goes, apart from the one named by `keep`. erase returns the next entry, so the iterator
        // moves on only in the other branch.
        if (it->second.templ.use_count() == 1 && it->first != kept) {
            it = db.templates.erase(it);
            ++gone;
        } else {
            ++it;
        }
    }
    return gone;
}

void AssetDatabase::ClearCache() {
    // Pointers already handed out stay valid; later loads read the files again. The records of
    // loads in progress are left alone, so their guards still work.
    Db().templates.clear();
    Db().assets.clear();
}

// Parses text that need not come from a file: `file` only labels messages. The result is fully
// checked but not cached, has no path and may have any number of roots.
std::shared_ptr<const Template> AssetDatabase::ParseTemplate(const std::string& text, const std::string& file) {
    json j = ParseAssetJson(text, file);
    auto t = ParseFile(j, file, {});
    Validate(*t);
    return t;
}

std::shared_ptr<const Template> AssetDatabase::LoadTemplate(const std::string& path) {
    std::string key = NormalizeKey(path);
    auto& db = Db();
    if (auto it = db.templates.find(key); it != db.templates.end()) {
        // A hit also renews the stamp, so templates in regular use are the last to be evicted.
        it->second.lastLoad = ++db.loads;
        return it->second.templ;
    }
    std::string file;
    json j = ReadJsonFile(path, file);
    // A template enters the cache only after its check, so a reference back to it during that
    // check misses the cache and arrives here, where the recursion ends.
    if (db.loadingTemplates.count(key))
        throw AssetError(file, "", "a template that does not contain a reference to itself");
    db.loadingTemplates.insert(key);
    try {
        auto t = ParseFile(j, file, key);
        if (t->roots.size() != 1)
            throw AssetError(file, "objects", "exactly one root object in a template, found " +
                                                  std::to_string(t->roots.size()));
        Validate(*t);
        db.loadingTemplates.erase(key);
        // The template is stored after its nested ones, so it gets a higher stamp than they do.
        db.templates[key] = CachedTemplate{t, ++db.loads};
        // The local pointer `t` is a second owner, so the template just loaded does not count as
        // unused and cannot be evicted here.
        TrimUnusedTemplates(db);
        return t;
    } catch (...) {
        // Without this, a later attempt to load the corrected file would be refused as a template
        // containing itself.
        db.loadingTemplates.erase(key);
        throw;
    }
}

Scene& AssetDatabase::LoadScene(const std::string& path) {
    std::string key = NormalizeKey(path);
    std::string file;
    json j = ReadJsonFile(path, file);
    auto t = ParseFile(j, file, key);
    // Without a name in the file the scene is called after it: "Levels/Level_1" gives "Level_1".
    std::string name = t->sceneName.empty() ? fs::path(key).filename().string() : t->sceneName;
    {
        Builder b(*t, true);
        // Reading and field checks finish before anything is created. Scenes skip the separate
        // Validate, so this builder reports unknown fields itself.
        b.Prepare();
        World::ActivationBatch batch;
        // The new objects are made while the old scene still stands, so that a failure leaves
        // it untouched; they wait in the persistent scene while the old scene goes.
        std::vector<SceneObject*> roots = b.Create(nullptr);
        for (SceneObject* r : roots) World::DontDestroyOnLoad(r);
        // This ends the old scene, so it must come after Create has succeeded and after the new
        // roots have been marked to survive it.
        World::NewActiveScene(name);
        MoveToActiveScene(roots);
    }
    return World::ActiveScene();
}

std::shared_ptr<DataAsset> AssetDatabase::LoadDataAsset(const std::string& path) {
    std::string key = NormalizeKey(path);
    auto& db = Db();
    // All loaders of a path share one object. The cache owns it until it is cleared or the world
    // is reset; there is no trimming as for templates.
    if (auto it = db.assets.find(key); it != db.assets.end()) return it->second;
    // A data asset that refers back to itself (directly or through others) gets the same object.
    if (auto it = db.loadingAssets.find(key); it != db.loadingAssets.end()) return it->second;
    std::string file;
    json j = ReadJsonFile(path, file);
    Expect(j.is_object(), file, "", "a JSON object {\"type\": ..., \"fields\": {...}}", j);
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "type" && it.key() != "fields") throw AssetError(file, it.key(), "one of type, fields");
    Expect(j.contains("type") && j["type"].is_string(), file, "type", "the data asset's type name",
           j.contains("type") ? j["type"] : json());
    std::string type = j["type"].get<std::string>();
    auto asset = ComponentRegistry::CreateDataAsset(type);
    if (!asset) throw AssetError(file, "type", "a registered data asset type (no type '" + type + "')");
    asset->SetAssetPath(key);
    asset->SetName(fs::path(key).filename().string());
    // Entered before the fields are read, which is what lets a cycle close: if A names B and B
    // names A, B receives the A that is still being filled. Code running during Serialize may
    // therefore see an incomplete asset.
    db.loadingAssets[key] = asset;
    try {
        json fields = j.contains("fields") ? j["fields"] : json::object();
        DataAssetResolver resolver(file);
        JsonReader r(fields, file, "fields", &resolver);
        r.SetCollectUnknown(true);
        asset->Serialize(r);
        for (auto& f : r.UnknownFields()) Log::Warning(file + ": field " + f + " is not a field of its type; ignored");
    } catch (...) {
        // A failed asset must not stay here, or the next load would return it half filled instead
        // of reading the file.
        db.loadingAssets.erase(key);
        throw;
    }
    db.loadingAssets.erase(key);
    db.assets[key] = asset;
    return asset;
}

json AssetDatabase::WriteObjects(const std::vector<const SceneObject*>& roots, const std::string& sceneName) {
    // The name also labels warnings and errors; "<objects>" stands in when there is none.
    // References that leave `roots` are written as null.
    auto t = WriteLive(roots, false, sceneName.empty() ? std::string("<objects>") : sceneName);
    json j = json::object();
    if (!sceneName.empty()) j["name"] = sceneName;
    json objs = json::array();
    for (auto& r : t->roots) objs.push_back(ObjectToJson(r));
    j["objects"] = std::move(objs);
    return j;
}

void AssetDatabase::SaveScene(const Scene& scene, const std::string& path) {
    std::vector<const SceneObject*> roots;
    // Objects on their way out are still listed as roots, so they are left out here just as
    // LiveWriter leaves out such children.
    for (SceneObject* r : World::RootObjects(scene))
        if (!r->IsDestroying()) roots.push_back(r);
    WriteFile(path, WriteObjects(roots, scene.name));
}

void AssetDatabase::SaveTemplate(const SceneObject& root, const std::string& path) {
    WriteFile(path, WriteObjects({&root}));
    // The next LoadTemplate then reads the file just written. Holders of the earlier template keep
    // it unchanged.
    Db().templates.erase(NormalizeKey(path));
}

json AssetDatabase::WriteDataAsset(DataAsset& asset) {
    json fields = json::object();
    PathWriter resolver;
    JsonWriter w(fields, &resolver);
    asset.Serialize(w);
    // The type name is the one LoadDataAsset passes to the registry, so it has to be the
    // unqualified name.
    return {{"type", DataAssetTypeName(asset)}, {"fields", std::move(fields)}};
}

void AssetDatabase::SaveDataAsset(DataAsset& asset, const std::string& path) {
    WriteFile(path, WriteDataAsset(asset));
}

// ---------------------------------------------------------------- Instantiate

SceneObject* Instantiate(const Template& templ, Transform* parent) {
    if (templ.roots.empty()) throw AssetError(templ.file, "objects", "at least one object to instantiate");
    // All roots are created, but only the first is returned. The check above matters because
    // front() on an empty list is undefined.
    return InstantiateAll(templ, parent).front();
}

SceneObject* Instantiate(const SceneObject& original, Transform* parent) {
    // Copy mode keeps outside targets as externals, so the copy refers to the same outside objects
    // as the original while references within it lead to the copied parts.
    auto t = WriteLive({&original}, true, "copy of '" + original.Name() + "'");
    if (!parent) {
        // A copy without a parent takes the original's pose in the world.
        const Transform& tr = original.GetTransform();
        // These keys must match the field names that Transform::Serialize reads. An original at
        // local x 1 under a plain parent at x 10 gives a copy at x 11; with a parent given, the
        // local values are kept as they are.
        json pose = json::object();
        Vec3 p = tr.Position();
        Quat q = tr.Rotation();
        Vec3 s = tr.LossyScale();
        pose["localPosition"] = JsonWriter::Numbers({p.x, p.y, p.z});
        pose["localRotation"] = JsonWriter::Numbers({q.x, q.y, q.z, q.w});
        pose["localScale"] = JsonWriter::Numbers({s.x, s.y, s.z});
        t->roots.front().transform = std::move(pose);
    }
    return InstantiateAll(*t, parent).front();
}

}  // namespace Engine
