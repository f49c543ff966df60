// Asset files by path: scenes, templates and shared data assets stored as JSON under the assets
// folder ("Levels/Level_1" -> <root>/Levels/Level_1.json), and Instantiate, the deep copy of a
// template or of a live hierarchy with its internal references remapped.
//
// File format (see also the README):
//
//   { "name": "Main",                        // scenes: the scene's name (default: file name)
//     "objects": [                           // root objects (a template has exactly one)
//       { "id": "cam",                       // optional, unique in the file; target of references
//         "name": "Main Camera", "active": true, "layer": 0, "tag": "Untagged",
//         "transform": { "localPosition": [0, 0, -10], "localRotation": [0, 0, 0, 1],
//                        "localEulerAngles": [0, 0, 0], "localScale": [1, 1, 1] },
//         "components": [ { "type": "Camera", "enabled": true, "fields": { ... } } ],
//         "children": [ ... ] } ] }
//
//   Field values: numbers, booleans, strings; Vec2/Vec3 as [x, y(, z)], Quat as [x, y, z, w],
//   Color as [r, g, b(, a)] or "#RRGGBB(AA)", Rect as [x, y, width, height]; records as objects;
//   lists as arrays; enums by name or by number; maps as { "m_keys": [...], "m_values": [...] };
//   references as { "ref": "objectId" } or { "ref": "objectId:ComponentType" } (null for none);
//   data assets as { "asset": "Data/RopeAmount" }; templates as { "template": "Templates/Rope" }.
//
//   A data-asset file: { "type": "RopeAmountVariable", "fields": { ... } }.
//
// Loading never leaves anything half-way: a file is parsed and checked, and its objects are built
// and wired, before any of them becomes part of the running world (Awake/OnEnable run after).
//
// References: "objectId:Type" names the first component of that type on the object; a plain
// "objectId" gives the object itself, or the first of its components that fits the field. A
// component's Serialize must not move its reference fields after reading them (they are wired
// once every object exists), and while reading it must not use its scene object: fields are read
// before the component is attached.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The JSON value type only by name: its full header goes to the files that read or write it.
#include <nlohmann/json_fwd.hpp>

#include "engine/assets/DataAsset.h"
#include "engine/core/Serialization.h"
#include "engine/core/World.h"

namespace Engine {

// A malformed or missing asset: names the file, the field path and what was expected.
class AssetError : public std::runtime_error {
public:
    AssetError(std::string file, std::string field, std::string expected);
    const std::string& File() const { return _file; }
    // Path of the field inside the file ("objects[0].components[1](Rope).fields.length"),
    // empty when the file as a whole is at fault.
    const std::string& Field() const { return _field; }
    const std::string& Expected() const { return _expected; }

private:
    std::string _file;
    std::string _field;
    std::string _expected;
};

// A parsed, checked asset file (engine/assets/Template.h).
struct Template;

// A field that refers to a shared data asset by path: { "asset": "Data/RopeAmount" }.
template <typename T>
class AssetRef {
public:
    AssetRef() = default;
    AssetRef(std::shared_ptr<T> asset) : _asset(std::move(asset)) {}
    T* Get() const { return _asset.get(); }
    T* operator->() const { return _asset.get(); }
    T& operator*() const { return *_asset; }
    explicit operator bool() const { return _asset != nullptr; }
    const std::shared_ptr<T>& Shared() const { return _asset; }
    void Reset(std::shared_ptr<T> asset = nullptr) { _asset = std::move(asset); }
    void VisitField(FieldVisitor& v, std::string_view name);

private:
    std::shared_ptr<T> _asset;
};

// A field that refers to a template file by path: { "template": "Templates/Rope" }.
class TemplateRef {
public:
    TemplateRef() = default;
    TemplateRef(std::shared_ptr<const Template> t) : _template(std::move(t)) {}
    const Template* Get() const { return _template.get(); }
    const Template& operator*() const { return *_template; }
    const Template* operator->() const { return _template.get(); }
    explicit operator bool() const { return _template != nullptr; }
    const std::shared_ptr<const Template>& Shared() const { return _template; }
    void Reset(std::shared_ptr<const Template> t = nullptr) { _template = std::move(t); }
    void VisitField(FieldVisitor& v, std::string_view name);

private:
    std::shared_ptr<const Template> _template;
};

// The extra field kinds of asset files; the JSON visitors implement it, other visitors may not.
class AssetFieldVisitor {
public:
    virtual ~AssetFieldVisitor() = default;
    virtual void DataAssetField(std::string_view name, std::shared_ptr<DataAsset>& asset) = 0;
    virtual void TemplateField(std::string_view name, std::shared_ptr<const Template>& templ) = 0;
    // What the field being read holds: for enums read by name or by number.
    virtual bool IsNumber(std::string_view name) const = 0;
};

class AssetDatabase {
public:
    // The folder asset paths are relative to (default TW_ASSETS_DIR). Clears the caches.
    static void SetRoot(std::filesystem::path root);
    static const std::filesystem::path& Root();
    // "Levels/Level_1" -> <root>/Levels/Level_1.json. Rejects paths that leave the root.
    static std::filesystem::path ResolvePath(const std::string& path);

    // Whether an asset file exists at this path (false for a path that leaves the root).
    static bool Exists(const std::string& path);
    // The asset paths of the files in a folder ("Levels" -> "Levels/Level_1", ...), sorted.
    static std::vector<std::string> List(const std::string& folder);

    // Makes a new active scene (World::NewActiveScene) holding the file's objects. On an error
    // the current scene is left as it was.
    static Scene& LoadScene(const std::string& path);
    // A parsed template with exactly one root object (not in the world). Loads of one path give
    // the same template while anyone holds it; of those no one holds, the twelve most recently
    // loaded stay parsed, older ones are parsed again when next loaded.
    static std::shared_ptr<const Template> LoadTemplate(const std::string& path);
    // A shared data asset: every load of one path gives the same object.
    static std::shared_ptr<DataAsset> LoadDataAsset(const std::string& path);
    template <typename T>
    static std::shared_ptr<T> LoadDataAsset(const std::string& path);

    // Parses file text (for tests and tools); `file` names it in messages. Not cached.
    static std::shared_ptr<const Template> ParseTemplate(const std::string& text, const std::string& file);

    // Writing: a hierarchy (or the roots of a scene) as file JSON, and data assets.
    static nlohmann::json WriteObjects(const std::vector<const SceneObject*>& roots, const std::string& sceneName = {});
    static void SaveScene(const Scene& scene, const std::string& path);
    static void SaveTemplate(const SceneObject& root, const std::string& path);
    static nlohmann::json WriteDataAsset(DataAsset& asset);
    static void SaveDataAsset(DataAsset& asset, const std::string& path);

    // Forgets every cached template and data asset (World::Reset does this too).
    static void ClearCache();
    // Lets go of every parsed template no one holds, except the one of path `keep` (if any);
    // returns how many went. A game calls it between levels, before the next level is parsed,
    // so that no parse of a level it left stays among the blocks of the one it builds.
    static std::size_t ForgetUnusedTemplates(const std::string& keep = {});
};

// Deep copy of a template, placed under `parent` (or at the root of the active scene) with the
// template's local pose; references inside the template point into the copy.
SceneObject* Instantiate(const Template& templ, Transform* parent = nullptr);
// Deep copy of a live hierarchy. References to objects inside it point into the copy; references
// to anything outside keep pointing at the same object. Without a parent the copy takes the
// original's world pose; with one, the original's local pose under it.
SceneObject* Instantiate(const SceneObject& original, Transform* parent = nullptr);

// Enumerations stored by name (or read by number): `names[i]` is the name of value i.
template <typename E>
void EnumField(FieldVisitor& v, std::string_view name, E& value, const std::vector<std::string>& names) {
    if (v.IsReading()) {
        if (!v.Has(name)) return;
        auto* a = dynamic_cast<AssetFieldVisitor*>(&v);
        if (a && !a->IsNumber(name)) {
            std::string text;
            v.Value(name, text);
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == text) {
                    value = static_cast<E>(i);
                    return;
                }
            }
            std::string list;
            for (auto& n : names) list += (list.empty() ? "" : ", ") + n;
            v.Fail(name, "one of " + list + " (or its number)");
            return;
        }
        if (a) {
            std::int64_t raw = 0;
            v.Value(name, raw);
            if (raw < 0 || static_cast<std::size_t>(raw) >= names.size()) {
                v.Fail(name, "an enumeration value from 0 to " + std::to_string(names.size() - 1));
                return;
            }
            value = static_cast<E>(raw);
            return;
        }
    }
    v.EnumField(name, value, names);
}

// A map stored as a record of two parallel lists, "m_keys" and "m_values". When reading, a map
// whose lists are missing or of different lengths is left as it was.
template <typename Map>
void MapField(FieldVisitor& v, std::string_view name, Map& map) {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    std::vector<K> keys;
    std::vector<V> values;
    if (!v.IsReading()) {
        for (auto& [k, val] : map) {
            keys.push_back(k);
            values.push_back(val);
        }
    }
    if (!v.BeginRecord(name)) return;
    bool hasBoth = !v.IsReading() || (v.Has("m_keys") && v.Has("m_values"));
    v.Field("m_keys", keys);
    v.Field("m_values", values);
    v.EndRecord();
    if (!v.IsReading() || !hasBoth || keys.size() != values.size()) return;
    map.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) map[keys[i]] = values[i];
}

template <typename T>
std::shared_ptr<T> AssetDatabase::LoadDataAsset(const std::string& path) {
    auto asset = LoadDataAsset(path);
    auto typed = std::dynamic_pointer_cast<T>(asset);
    if (!typed)
        throw AssetError(ResolvePath(path).string(), "type", "a data asset of the requested type");
    return typed;
}

template <typename T>
void AssetRef<T>::VisitField(FieldVisitor& v, std::string_view name) {
    auto* a = dynamic_cast<AssetFieldVisitor*>(&v);
    if (!a) return;
    if (v.IsReading() && !v.Has(name)) return;
    std::shared_ptr<DataAsset> base = _asset;
    a->DataAssetField(name, base);
    if (!v.IsReading()) return;
    if (!base) {
        _asset.reset();
        return;
    }
    auto typed = std::dynamic_pointer_cast<T>(base);
    if (!typed) {
        v.Fail(name, "a data asset of the field's type ('" + base->AssetPath() + "' is another type)");
        return;
    }
    _asset = std::move(typed);
}

}  // namespace Engine
