/*
 * Builds the connection settings in layers and checks them before use. LoadDefault starts from the
 * member defaults, lays the JSON file over them through Load and then the environment through
 * ApplyEnvironment, so the later layer wins. ReadSecretFile replaces only the key. Apply belongs
 * last: it runs Problem on the values as they stand and hands out the URL and CA file only when
 * that finds nothing.
 */
#include "gm/GmSettings.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/platform/HttpClient.h"
#include "engine/platform/Log.h"
#include "gm/ZorGm.h"

namespace ZorbetGM {
namespace {

[[noreturn]] void Bad(const std::string& origin, const char* field, const char* expected) {
    throw std::runtime_error(origin + ": field \"" + field + "\": expected " + expected);
}

}  // namespace

GmSettings GmSettings::Load(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot open the GM settings file");
    // With exceptions turned off, a syntax error yields a discarded value, so broken text and a
    // root such as [] end in the same error.
    auto j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw std::runtime_error(path + ": expected a JSON object");
    GmSettings s;
    auto text = [&](const char* key, std::string& out) {
        // An absent or null field keeps its default; another type throws.
        if (!j.contains(key) || j[key].is_null()) return;
        if (!j[key].is_string()) Bad(path, key, "a string");
        out = j[key].get<std::string>();
    };
    text("trackerUrl", s.trackerUrl);
    text("secretKey", s.secretKey);
    text("caFile", s.caFile);
    if (j.contains("gameId")) {
        if (!j["gameId"].is_number_integer()) Bad(path, "gameId", "an integer");
        s.gameId = j["gameId"].get<std::int32_t>();
    }
    return s;
}

GmSettings GmSettings::LoadDefault() {
    GmSettings s;
    const std::string path = std::string(TW_ASSETS_DIR) + "/config/gm.json";
    try {
        // When Load throws, the assignment never happens and s keeps its defaults, so the
        // environment can still supply the values.
        s = Load(path);
    } catch (const std::exception& e) {
        Engine::Log::Error(std::string("GM settings: ") + e.what());
    }
    s.ApplyEnvironment();
    return s;
}

void GmSettings::ApplyEnvironment() {
    // An empty variable counts as unset and cannot blank a value from the file.
    if (const char* v = std::getenv("TUMBLEWICK_GM_URL"); v && *v) trackerUrl = v;
    if (const char* v = std::getenv("TUMBLEWICK_GM_GAME_ID"); v && *v) {
        char* end = nullptr;
        long id = std::strtol(v, &end, 10);
        // The whole text must be a number: "12x" stops at the x and is refused, as are 0 and
        // negatives.
        if (end && *end == '\0' && id > 0 && id <= 0x7fffffff) gameId = static_cast<std::int32_t>(id);
        else Engine::Log::Error("GM settings: TUMBLEWICK_GM_GAME_ID is not a positive integer; kept " + std::to_string(gameId));
    }
    if (const char* v = std::getenv("TUMBLEWICK_GM_SECRET"); v && *v) secretKey = v;
    if (const char* v = std::getenv("TUMBLEWICK_GM_CA_FILE"); v && *v) caFile = v;
}

void GmSettings::ReadSecretFile(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) throw std::runtime_error(path + ": cannot read the GM secret key file");
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    // getline dropped the newline and the loop the trailing carriage returns and spaces, so a
    // first line of blanks ends here.
    if (line.empty()) throw std::runtime_error(path + ": the GM secret key file is empty");
    secretKey = line;
}

std::string GmSettings::Problem() const {
    const std::string scheme = "https://";
    if (trackerUrl.compare(0, scheme.size(), scheme) != 0)
        return "the GM URL must start with https:// (got \"" + trackerUrl + "\")";
    const std::string suffix = "/tracker";
    if (trackerUrl.size() <= scheme.size() + suffix.size() ||
        trackerUrl.compare(trackerUrl.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "the GM URL must be a host followed by the path /tracker (got \"" + trackerUrl + "\")";
    if (gameId == 0) return "the GM game id is 0";
    if (secretKey.empty()) return "no GM secret key is set (TUMBLEWICK_GM_SECRET)";
    return {};
}

bool GmSettings::Apply() const {
    if (std::string problem = Problem(); !problem.empty()) {
        Engine::Log::Warning("GM settings: " + problem + "; the GM client stays offline");
        return false;
    }
    ZorGm::ZorGmTrackerUrl = trackerUrl;
    if (!caFile.empty() && !Engine::HttpClient::SetExtraCaFile(caFile)) return false;
    return true;
}

std::string GmSettings::Describe() const {
    return "url=" + trackerUrl + ", gameId=" + std::to_string(gameId) +
           ", secretKey=" + (secretKey.empty() ? "missing" : "set") + ", caFile=" + (caFile.empty() ? "(none)" : caFile);
}

}  // namespace ZorbetGM
