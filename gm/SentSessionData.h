// SentSessionData: one session record waiting for the GM service; SentSessionDataContainer: the
// records as they are stored (preferences key "gmSentImpressionData") and sent.
//
// JSON, compact, keys in this order; a missing string is written as "":
//   {"k":"100001_1767225600","d":30,"i":"{\"impressionDataList\":[]}"}
//   {"impressionDataList":[...]}          "{}" and a null or absent list read as empty
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace ZorbetGM {

struct SentSessionData {
    std::string Key;             // "k": player id, "_", creation server time in Unix seconds
    std::int32_t Duration = 0;   // "d": session seconds the record covers
    std::string ImpressionData;  // "i": the impression container's text when it was made

    nlohmann::ordered_json ToJson() const;
    // Throws std::runtime_error naming the field when `j` is not a session record.
    static SentSessionData FromJson(const nlohmann::json& j);

    bool operator==(const SentSessionData&) const = default;
};

struct SentSessionDataContainer {
    std::vector<SentSessionData> SentImpressionDataList;  // "impressionDataList"

    std::string ToJsonText() const;
    // Throws std::runtime_error saying what is wrong.
    static SentSessionDataContainer FromJsonText(const std::string& text);
};

}  // namespace ZorbetGM
