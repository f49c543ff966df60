// What the local GM service answers and which faults it injects, read from its --config file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

namespace DevServer {

// Faults the server injects; each can be changed while it runs through the admin endpoint.
struct Faults {
    int latencyMs = 0;                           // every reply waits this long
    std::map<std::string, int> status;           // endpoint -> HTTP status to answer instead of 200
    std::map<std::string, int> returnCode;       // endpoint -> "ServerReturnCode" to answer instead of 0
    std::set<std::string> malformed;             // endpoints answering a body that is not JSON
    std::set<std::string> drop;                  // endpoints whose connection is dropped mid-reply
    int failFirst = 0;                           // the next N calls of any endpoint get HTTP 500

    static Faults FromJson(const nlohmann::json& j);  // throws std::runtime_error naming the field
    nlohmann::json ToJson() const;
};

struct DevServerConfig {
    std::int32_t gameId = 0;
    std::string secretKey;
    std::string clientApiVersion = "1.2";
    std::optional<std::int32_t> abTestId;
    std::int32_t abTestGroup = 0;
    nlohmann::json gameSettings = nlohmann::json::object();  // sent as the text of "gameSettings"
    std::optional<nlohmann::json> settings;                   // sent as the text of "settings"
    std::optional<std::int32_t> qualitySetting;
    std::int64_t serverTimeOffsetMs = 0;                      // added to the clock for "serverTime"
    bool sendServerTime = true;
    nlohmann::json attribution = nlohmann::json::object();   // fields of the attribution reply
    Faults faults;

    // Reads the file; the secret may instead come from the environment (TUMBLEWICK_GM_SECRET),
    // which wins. Throws std::runtime_error naming the file and the field on bad input.
    static DevServerConfig Load(const std::string& path);
    static DevServerConfig FromJson(const nlohmann::json& j, const std::string& origin);
};

}  // namespace DevServer
