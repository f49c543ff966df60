// Field visitors over nlohmann-json: JsonReader fills fields from a JSON value and reports the
// first value of the wrong shape as an AssetError naming the file and the field path;
// JsonWriter writes fields into a JSON value. References, data assets and templates are handed
// to a resolver, so the same visitors serve asset files, saving and deep copies.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/Template.h"

namespace Engine {

// What a reader does with the values that point outside the record being read.
class ReadResolver {
public:
    virtual ~ReadResolver() = default;
    // `value` is the JSON of a non-null reference; `field` its path for messages.
    virtual void Reference(const nlohmann::json& value, ObjectRefBase& ref, const std::string& field) = 0;
    virtual std::shared_ptr<DataAsset> DataAssetAt(const nlohmann::json& value, const std::string& field) = 0;
    virtual std::shared_ptr<const Template> TemplateAt(const nlohmann::json& value, const std::string& field) = 0;
};

// What a writer writes for values that point outside the record being written.
class WriteResolver {
public:
    virtual ~WriteResolver() = default;
    virtual nlohmann::json Reference(const ObjectRefBase& ref) = 0;
    virtual nlohmann::json DataAssetValue(const std::shared_ptr<DataAsset>& asset) = 0;
    virtual nlohmann::json TemplateValue(const std::shared_ptr<const Template>& templ) = 0;
};

class JsonReader final : public FieldVisitor, public AssetFieldVisitor {
public:
    // Reads the fields of the JSON object `root`; `path` is its place in `file`. A null resolver
    // turns every reference, data asset and template field into an error.
    // `root` must outlive the reader.
    JsonReader(const nlohmann::json& root, std::string file, std::string path, ReadResolver* resolver = nullptr);
    JsonReader(nlohmann::json&&, std::string, std::string, ReadResolver* = nullptr) = delete;

    // Unknown field names seen so far (full paths); collected when `collect` is set.
    void SetCollectUnknown(bool collect) { _collectUnknown = collect; }
    // Call after the visit: the unknown names of the root record are added to the list too.
    std::vector<std::string> UnknownFields();

    bool IsReading() const override { return true; }
    bool Has(std::string_view name) const override;
    void Value(std::string_view name, bool& v) override;
    void Value(std::string_view name, std::int32_t& v) override;
    void Value(std::string_view name, std::int64_t& v) override;
    void Value(std::string_view name, float& v) override;
    void Value(std::string_view name, double& v) override;
    void Value(std::string_view name, std::string& v) override;
    void Value(std::string_view name, Vec2& v) override;
    void Value(std::string_view name, Vec3& v) override;
    void Value(std::string_view name, Quat& v) override;
    void Value(std::string_view name, Color& v) override;
    void Value(std::string_view name, Rect& v) override;
    void Reference(std::string_view name, ObjectRefBase& ref) override;
    bool BeginRecord(std::string_view name) override;
    void EndRecord() override;
    bool BeginList(std::string_view name, std::size_t& size) override;
    void EndList() override;
    [[noreturn]] void Fail(std::string_view name, std::string_view expected) override;

    void DataAssetField(std::string_view name, std::shared_ptr<DataAsset>& asset) override;
    void TemplateField(std::string_view name, std::shared_ptr<const Template>& templ) override;
    bool IsNumber(std::string_view name) const override;

private:
    struct Frame {
        Frame(const nlohmann::json* n, std::string p, bool l = false) : node(n), path(std::move(p)), list(l) {}
        const nlohmann::json* node;
        std::string path;
        bool list = false;
        std::size_t next = 0;
        std::set<std::string, std::less<>> used;
    };
    // The value a field of this name refers to (the next element in a list), or null if absent.
    const nlohmann::json* Peek(std::string_view name) const;
    const nlohmann::json* Take(std::string_view name);
    std::string PathOf(std::string_view name) const;
    void Unused(Frame& f);
    template <std::size_t N>
    void Floats(std::string_view name, float (&out)[N], std::size_t minCount, const char* expected);

    std::string _file;
    ReadResolver* _resolver;
    std::vector<Frame> _stack;
    bool _collectUnknown = false;
    std::vector<std::string> _unknown;
};

class JsonWriter final : public FieldVisitor, public AssetFieldVisitor {
public:
    // Writes into `out` (made an object). A null resolver writes references and assets as null.
    explicit JsonWriter(nlohmann::json& out, WriteResolver* resolver = nullptr);

    bool IsReading() const override { return false; }
    bool Has(std::string_view) const override { return true; }
    void Value(std::string_view name, bool& v) override { Put(name, v); }
    void Value(std::string_view name, std::int32_t& v) override { Put(name, v); }
    void Value(std::string_view name, std::int64_t& v) override { Put(name, v); }
    void Value(std::string_view name, float& v) override { Put(name, Number(v)); }
    void Value(std::string_view name, double& v) override { Put(name, v); }
    void Value(std::string_view name, std::string& v) override { Put(name, v); }
    void Value(std::string_view name, Vec2& v) override { Put(name, Numbers({v.x, v.y})); }
    void Value(std::string_view name, Vec3& v) override { Put(name, Numbers({v.x, v.y, v.z})); }
    void Value(std::string_view name, Quat& v) override { Put(name, Numbers({v.x, v.y, v.z, v.w})); }
    void Value(std::string_view name, Color& v) override { Put(name, Numbers({v.r, v.g, v.b, v.a})); }
    void Value(std::string_view name, Rect& v) override { Put(name, Numbers({v.x, v.y, v.width, v.height})); }
    void Reference(std::string_view name, ObjectRefBase& ref) override;
    bool BeginRecord(std::string_view name) override;
    void EndRecord() override { _stack.pop_back(); }
    bool BeginList(std::string_view name, std::size_t& size) override;
    void EndList() override { _stack.pop_back(); }
    void Fail(std::string_view, std::string_view) override {}

    void DataAssetField(std::string_view name, std::shared_ptr<DataAsset>& asset) override;
    void TemplateField(std::string_view name, std::shared_ptr<const Template>& templ) override;
    bool IsNumber(std::string_view) const override { return false; }

    // A float as the shortest decimal that reads back as the same float (0.1f is 0.1, not
    // 0.10000000149011612).
    static nlohmann::json Number(float v);
    static nlohmann::json Numbers(std::initializer_list<float> values);

private:
    nlohmann::json& Put(std::string_view name, nlohmann::json value);

    WriteResolver* _resolver;
    std::vector<nlohmann::json*> _stack;
};

}  // namespace Engine
