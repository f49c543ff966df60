// The JSON of the session reporter's records (ImpressionData, SentSessionData and their
// containers).
#include <limits>
#include <stdexcept>

#include "gm/ImpressionData.h"
#include "gm/SentSessionData.h"

namespace ZorbetGM {
namespace {

[[noreturn]] void Bad(const std::string& what) { throw std::runtime_error(what); }

// Absent and null both become nullopt, while "" stays a present, empty text. ToJson writes both as
// "", so a missing string comes back from a round trip as "" and no longer compares equal to the
// original.
std::optional<std::string> OptionalString(const nlohmann::json& j, const char* key, const char* record) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) Bad(std::string(record) + ": \"" + key + "\" is not a string");
    return it->get<std::string>();
}

// Absent or null reads as 0. A number written with a fraction, even 2.0, is not an integer to the
// JSON library and throws.
std::int32_t Int32(const nlohmann::json& j, const char* key, const char* record) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return 0;
    if (!it->is_number_integer()) Bad(std::string(record) + ": \"" + key + "\" is not an integer");
    // The wider type keeps a value such as 3000000000 whole until the range check can refuse it.
    const auto v = it->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        Bad(std::string(record) + ": \"" + key + "\" is out of range");
    return static_cast<std::int32_t>(v);
}

// The list of a container text; empty for "{}" and for an absent or null list.
nlohmann::json List(const std::string& text, const char* container) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {
        // The JSON library's exceptions do not derive from std::runtime_error, so they are
        // converted here to the type the headers promise. Empty text also ends here.
        Bad(std::string(container) + ": not JSON (" + e.what() + ")");
    }
    if (!j.is_object()) Bad(std::string(container) + ": not a JSON object");
    auto it = j.find("impressionDataList");
    if (it == j.end() || it->is_null()) return nlohmann::json::array();
    if (!it->is_array()) Bad(std::string(container) + ": \"impressionDataList\" is not a list");
    // Returned by value, since j ends with this function.
    return *it;
}

}  // namespace

// The ad group takes no part, so records that differ only in it share a key. With both parts
// missing the key is "_".
std::string ImpressionData::Key() const { return AdNetwork.value_or("") + "_" + AdUnitFormat.value_or(""); }

nlohmann::ordered_json ImpressionData::ToJson() const {
    // The ordered type keeps insertion order; plain nlohmann::json would sort the keys and put "c"
    // first.
    nlohmann::ordered_json j;
    j["g"] = AdGroupType.value_or("");
    j["n"] = AdNetwork.value_or("");
    j["f"] = AdUnitFormat.value_or("");
    j["c"] = WatchCount;
    j["r"] = AdRevenue;
    return j;
}

ImpressionData ImpressionData::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) Bad("ImpressionData: not a JSON object");
    ImpressionData d;
    d.AdGroupType = OptionalString(j, "g", "ImpressionData");
    d.AdNetwork = OptionalString(j, "n", "ImpressionData");
    d.AdUnitFormat = OptionalString(j, "f", "ImpressionData");
    d.WatchCount = Int32(j, "c", "ImpressionData");
    if (auto it = j.find("r"); it != j.end() && !it->is_null()) {
        // Unlike the count, revenue may be written as an integer: 1 is read as 1.0.
        if (!it->is_number()) Bad("ImpressionData: \"r\" is not a number");
        d.AdRevenue = it->get<double>();
    }
    return d;
}

std::string ImpressionDataContainer::ToJsonText() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : impressionDataList) list.push_back(d.ToJson());
    nlohmann::ordered_json j;
    j["impressionDataList"] = std::move(list);
    return j.dump();
}

ImpressionDataContainer ImpressionDataContainer::FromJsonText(const std::string& text) {
    ImpressionDataContainer c;
    // The returned list lives until the loop ends. One bad entry throws and the whole container is
    // given up.
    for (const auto& e : List(text, "ImpressionDataContainer")) c.impressionDataList.push_back(ImpressionData::FromJson(e));
    return c;
}

nlohmann::ordered_json SentSessionData::ToJson() const {
    nlohmann::ordered_json j;
    j["k"] = Key;
    j["d"] = Duration;
    // The container's JSON goes in as a plain string, so dump escapes its quotes. FromJson hands
    // it back as text without parsing it, and damage inside it shows only when
    // ImpressionDataContainer::FromJsonText reads it.
    j["i"] = ImpressionData;
    return j;
}

SentSessionData SentSessionData::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) Bad("SentSessionData: not a JSON object");
    SentSessionData d;
    d.Key = OptionalString(j, "k", "SentSessionData").value_or("");
    d.Duration = Int32(j, "d", "SentSessionData");
    d.ImpressionData = OptionalString(j, "i", "SentSessionData").value_or("");
    return d;
}

std::string SentSessionDataContainer::ToJsonText() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& d : SentImpressionDataList) list.push_back(d.ToJson());
    nlohmann::ordered_json j;
    // The stored key differs from the member's name. It is the one List looks up, which lets both
    // containers share that reader.
    j["impressionDataList"] = std::move(list);
    return j.dump();
}

SentSessionDataContainer SentSessionDataContainer::FromJsonText(const std::string& text) {
    SentSessionDataContainer c;
    for (const auto& e : List(text, "SentSessionDataContainer")) c.SentImpressionDataList.push_back(SentSessionData::FromJson(e));
    return c;
}

}  // namespace ZorbetGM
