#include "app/devserver/DevServerConfig.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace DevServer {
namespace {

[[noreturn]] void Bad(const std::string& origin, const std::string& field, const std::string& expected) {
    throw std::runtime_error(origin + ": field \"" + field + "\": expected " + expected);
}

template <typename T>
T Get(const nlohmann::json& j, const char* key, const std::string& origin, const char* expected) {
    try {
        return j.at(key).get<T>();
    } catch (const nlohmann::json::exception&) {
        Bad(origin, key, expected);
    }
}

std::map<std::string, int> IntMap(const nlohmann::json& j, const char* key) {
    std::map<std::string, int> out;
    if (!j.contains(key)) return out;
    const auto& m = j.at(key);
    if (!m.is_object()) Bad("faults", key, "an object of endpoint: integer");
    for (auto it = m.begin(); it != m.end(); ++it) {
        if (!it.value().is_number_integer()) Bad("faults", std::string(key) + "." + it.key(), "an integer");
        out[it.key()] = it.value().get<int>();
    }
    return out;
}

std::set<std::string> NameSet(const nlohmann::json& j, const char* key) {
    std::set<std::string> out;
    if (!j.contains(key)) return out;
    const auto& a = j.at(key);
    if (!a.is_array()) Bad("faults", key, "an array of endpoint names");
    for (const auto& e : a) {
        if (!e.is_string()) Bad("faults", key, "an array of endpoint names");
        out.insert(e.get<std::string>());
    }
    return out;
}

}  // namespace

Faults Faults::FromJson(const nlohmann::json& j) {
    if (!j.is_object()) Bad("faults", "faults", "an object");
    Faults f;
    if (j.contains("latencyMs")) f.latencyMs = Get<int>(j, "latencyMs", "faults", "an integer");
    if (j.contains("failFirst")) f.failFirst = Get<int>(j, "failFirst", "faults", "an integer");
    f.status = IntMap(j, "status");
    f.returnCode = IntMap(j, "returnCode");
    f.malformed = NameSet(j, "malformed");
    f.drop = NameSet(j, "drop");
    return f;
}

nlohmann::json Faults::ToJson() const {
    return {{"latencyMs", latencyMs}, {"status", status},  {"returnCode", returnCode},
            {"malformed", malformed}, {"drop", drop},      {"failFirst", failFirst}};
}

DevServerConfig DevServerConfig::FromJson(const nlohmann::json& j, const std::string& origin) {
    if (!j.is_object()) Bad(origin, "(root)", "an object");
    DevServerConfig c;
    c.gameId = Get<std::int32_t>(j, "gameId", origin, "an integer");
    if (j.contains("secretKey")) c.secretKey = Get<std::string>(j, "secretKey", origin, "a string");
    if (j.contains("clientApiVersion"))
        c.clientApiVersion = Get<std::string>(j, "clientApiVersion", origin, "a string");
    if (j.contains("abTestId")) {
        c.abTestId = Get<std::int32_t>(j, "abTestId", origin, "an integer");
        c.abTestGroup = Get<std::int32_t>(j, "abTestGroup", origin, "an integer (required with abTestId)");
    }
    if (j.contains("gameSettings")) {
        if (!j["gameSettings"].is_object()) Bad(origin, "gameSettings", "an object");
        c.gameSettings = j["gameSettings"];
    }
    if (j.contains("settings")) {
        if (!j["settings"].is_object()) Bad(origin, "settings", "an object");
        c.settings = j["settings"];
    }
    if (j.contains("qualitySetting")) c.qualitySetting = Get<std::int32_t>(j, "qualitySetting", origin, "an integer");
    if (j.contains("serverTimeOffsetMs"))
        c.serverTimeOffsetMs = Get<std::int64_t>(j, "serverTimeOffsetMs", origin, "an integer");
    if (j.contains("sendServerTime")) c.sendServerTime = Get<bool>(j, "sendServerTime", origin, "true or false");
    if (j.contains("attribution")) {
        if (!j["attribution"].is_object()) Bad(origin, "attribution", "an object");
        c.attribution = j["attribution"];
    }
    if (j.contains("faults")) {
        try {
            c.faults = Faults::FromJson(j["faults"]);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(origin + ": " + e.what());
        }
    }
    if (const char* secret = std::getenv("TUMBLEWICK_GM_SECRET"); secret && *secret) c.secretKey = secret;
    if (c.gameId == 0) Bad(origin, "gameId", "a game id other than 0");
    if (c.secretKey.empty()) Bad(origin, "secretKey", "a secret key (or TUMBLEWICK_GM_SECRET in the environment)");
    return c;
}

DevServerConfig DevServerConfig::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open the config file");
    nlohmann::json j;
    try {
        in >> j;
    } catch (const nlohmann::json::parse_error& e) {
        throw std::runtime_error(path + ": not valid JSON (" + e.what() + ")");
    }
    return FromJson(j, path);
}

}  // namespace DevServer
