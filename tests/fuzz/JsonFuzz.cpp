// Fuzzes the JSON reader: any bytes either read as a value or fail with a JsonError whose offset
// lies inside the text; a value that was read writes back as text that reads as the same value,
// and writing that again gives the same text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/Json.h"

using ZorbetUtils::Json;
using ZorbetUtils::JsonError;
using ZorbetUtils::JsonValue;

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "JSON fuzz: %s\n%s\n", what, detail.c_str());
    std::abort();
}

// The value as the writer can express it: floats that are not finite are written as null.
JsonValue Writable(const JsonValue& v) {
    switch (v.GetType()) {
        case JsonValue::Type::Float: return std::isfinite(v.AsFloat()) ? v : JsonValue();
        case JsonValue::Type::List: {
            ZorbetUtils::JsonList out;
            out.reserve(v.AsList().size());
            for (const JsonValue& e : v.AsList()) out.push_back(Writable(e));
            return JsonValue(std::move(out));
        }
        case JsonValue::Type::Dict: {
            ZorbetUtils::JsonDict out;
            for (const auto& [k, e] : v.AsDict()) out.emplace(k, Writable(e));
            return JsonValue(std::move(out));
        }
        default: return v;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonValue value;
    try {
        value = Json::Deserialize(text);
    } catch (const JsonError& e) {
        if (e.Offset() > size) Fail("error offset past the end of the text", e.what());
        return 0;
    }
    (void)value.ToText();

    const std::string written = Json::Serialize(value);
    JsonValue back;
    try {
        back = Json::Deserialize(written);
    } catch (const JsonError& e) {
        Fail("the writer's text does not read back", std::string(e.what()) + "\n" + written);
    }
    if (!(back == Writable(value))) Fail("the value read back differs from the value written", written);
    const std::string again = Json::Serialize(back);
    if (again != written) Fail("writing the value read back gives other text", written + "\n" + again);
    return 0;
}
