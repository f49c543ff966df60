// ImpressionData: what is known about the ads of one network and format shown in a play stretch;
// ImpressionDataContainer: the list of them as it is stored and sent.
//
// JSON, compact, keys in this order; a missing string is written as "":
//   {"g":"group","n":"network","f":"format","c":2,"r":0.35}
//   {"impressionDataList":[...]}          "{}" and a null or absent list read as empty
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ZorbetGM {

struct ImpressionData {
    std::optional<std::string> AdGroupType;  // "g"
    std::optional<std::string> AdNetwork;    // "n"
    std::optional<std::string> AdUnitFormat; // "f"
    std::int32_t WatchCount = 0;             // "c"
    double AdRevenue = 0;                    // "r"

    // The collection key: network + "_" + format, a missing part counting as empty text.
    std::string Key() const;

    nlohmann::ordered_json ToJson() const;
    // Throws std::runtime_error naming the field when `j` is not an impression record.
    static ImpressionData FromJson(const nlohmann::json& j);

    bool operator==(const ImpressionData&) const = default;
};

struct ImpressionDataContainer {
    std::vector<ImpressionData> impressionDataList;

    std::string ToJsonText() const;
    // Throws std::runtime_error saying what is wrong.
    static ImpressionDataContainer FromJsonText(const std::string& text);
};

}  // namespace ZorbetGM
