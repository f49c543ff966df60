#include "app/devserver/DevServerDashboard.h"

#include <httplib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>

#include "app/devserver/GmDevServer.h"

namespace DevServer {
namespace {

using nlohmann::json;

bool EnvelopeAccepted(const ReceivedRequest& r) {
    return r.secretKeyValid && r.returnCode != kBadClientApiVersion && r.returnCode != kBadSecretKey &&
           r.returnCode != kBadGameId && r.returnCode != kMissingField;
}

bool Accepted(const ReceivedRequest& r) { return EnvelopeAccepted(r) && r.httpStatus == 200 && r.returnCode == 0; }

std::optional<std::int64_t> ParseInt(std::string_view text) {
    std::int64_t v = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || text.empty()) return std::nullopt;
    return v;
}

std::optional<std::int64_t> PlayerIdOf(const ReceivedRequest& r) {
    return HasField(r.fields, "playerId") ? ParseInt(Lookup(r.fields, "playerId")) : std::nullopt;
}

// "L" followed by the level in decimal (at least three digits): the level, else nullopt.
std::optional<int> LevelOf(const std::string& stepName) {
    if (stepName.size() < 2 || stepName[0] != 'L') return std::nullopt;
    auto v = ParseInt(std::string_view(stepName).substr(1));
    if (!v || *v <= 0 || *v > 1'000'000'000) return std::nullopt;
    return static_cast<int>(*v);
}

// The median of values that each occur `weight` times; null when there are none.
json WeightedMedian(std::vector<std::pair<double, std::int64_t>> values) {
    std::int64_t total = 0;
    for (const auto& [v, w] : values) total += w;
    if (total == 0) return nullptr;
    std::sort(values.begin(), values.end());
    auto nth = [&](std::int64_t index) {  // 0-based, over the expanded list
        for (const auto& [v, w] : values) {
            if (index < w) return v;
            index -= w;
        }
        return values.back().first;
    };
    const double median = total % 2 ? nth(total / 2) : (nth(total / 2 - 1) + nth(total / 2)) / 2.0;
    return median;
}

// The records of one accepted "updatePlayerProgress" request, well-formed ones only.
struct Step {
    std::string stepName;
    std::int64_t count = 0;
    std::int64_t duration = 0;
    int status = 0;
};

std::vector<Step> ProgressSteps(const ReceivedRequest& r) {
    std::vector<Step> out;
    const json list = json::parse(Lookup(r.fields, "progress"), nullptr, false);
    if (!list.is_array()) return out;
    for (const auto& e : list) {
        if (!e.is_object()) continue;
        auto name = e.find("stepName");
        auto count = e.find("stepCount");
        auto duration = e.find("stepDuration");
        auto status = e.find("status");
        if (name == e.end() || !name->is_string() || count == e.end() || !count->is_number_integer() ||
            duration == e.end() || !duration->is_number_integer() || status == e.end() || !status->is_number_integer())
            continue;
        Step s{name->get<std::string>(), count->get<std::int64_t>(), duration->get<std::int64_t>(),
               status->get<int>() == 1 ? 1 : 0};
        if (s.count <= 0 || s.duration < 0) continue;
        out.push_back(std::move(s));
    }
    return out;
}

// One reported play stretch: [endMs - seconds, endMs].
struct Stretch {
    std::int64_t playerId = 0;
    std::int64_t endMs = 0;
    std::int64_t seconds = 0;
    std::int64_t ads = 0;
};

std::int64_t AdsIn(const std::string& impressionText) {
    const json container = json::parse(impressionText, nullptr, false);
    std::int64_t ads = 0;
    if (!container.is_object()) return 0;
    auto list = container.find("impressionDataList");
    if (list == container.end() || !list->is_array()) return 0;
    for (const auto& e : *list)
        if (e.is_object() && e.contains("c") && e["c"].is_number_integer()) ads += e["c"].get<std::int64_t>();
    return ads;
}

// The stretches of every accepted session report. A record of "updateSessionData" is known by
// its key; a key that arrives again in a later request (a resend) counts only as often as it
// occurs in one request, since two records made in the same second share a key.
std::vector<Stretch> SessionStretches(const std::vector<ReceivedRequest>& received) {
    std::vector<Stretch> out;
    std::map<std::string, int> counted;  // record key -> records with that key already counted
    for (const auto& r : received) {
        if (!Accepted(r)) continue;
        auto player = PlayerIdOf(r);
        if (!player) continue;
        if (r.endpoint == "updateSession") {
            auto duration = ParseInt(Lookup(r.fields, "duration"));
            if (!duration || *duration < 0) continue;
            std::int64_t ads = 0;
            for (const char* f : {"rewardedWatched", "interstitialWatched", "bannerWatched"})
                ads += ParseInt(Lookup(r.fields, f)).value_or(0);
            out.push_back({*player, r.receivedAtMs, *duration, ads});
        } else if (r.endpoint == "updateSessionData") {
            const json data = json::parse(Lookup(r.fields, "sessionData"), nullptr, false);
            if (!data.is_object() || !data.contains("impressionDataList") || !data["impressionDataList"].is_array())
                continue;
            std::map<std::string, int> inThisRequest;
            for (const auto& e : data["impressionDataList"]) {
                if (!e.is_object() || !e.contains("k") || !e["k"].is_string() || !e.contains("d") ||
                    !e["d"].is_number_integer())
                    continue;
                const std::string key = e["k"].get<std::string>();
                if (++inThisRequest[key] <= counted[key]) continue;
                counted[key] = inThisRequest[key];
                std::int64_t endMs = r.receivedAtMs;
                if (auto underscore = key.rfind('_'); underscore != std::string::npos)
                    if (auto seconds = ParseInt(std::string_view(key).substr(underscore + 1))) endMs = *seconds * 1000;
                const std::string impressions = e.contains("i") && e["i"].is_string() ? e["i"].get<std::string>() : "";
                out.push_back({*player, endMs, std::max<std::int64_t>(0, e["d"].get<std::int64_t>()), AdsIn(impressions)});
            }
        }
    }
    return out;
}

// Bytes that are not UTF-8 in what a client sent are shown as U+FFFD rather than failing the view.
void SendJson(httplib::Response& res, const json& body) {
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

std::string_view ContentType(std::string_view name) {
    auto ends = [&](std::string_view ext) {
        return name.size() >= ext.size() && name.substr(name.size() - ext.size()) == ext;
    };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".js")) return "text/javascript; charset=utf-8";
    if (ends(".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

}  // namespace

json DevServerDashboard::Players(const std::vector<ReceivedRequest>& received, const std::vector<PlayerDevice>& devices,
                                 const DevServerConfig& config, const json& reported) {
    struct Row {
        json device = json::object();
        std::string deviceId;
        std::int64_t firstSeenMs = 0, lastSeenMs = 0, requests = 0;
        std::optional<int> levelReached;
        std::int64_t won = 0, lost = 0;
        json abTestId = nullptr, abTestGroup = nullptr, advertiserId = nullptr;
        json attributes = json::object();
    };
    std::map<std::string, std::int64_t> playerOfDevice;
    for (const auto& d : devices) playerOfDevice[d.deviceId] = d.playerId;
    std::map<std::int64_t, Row> rows;
    for (const auto& d : devices) rows[d.playerId].deviceId = d.deviceId;

    for (const auto& r : received) {
        if (!EnvelopeAccepted(r)) continue;
        std::optional<std::int64_t> player = PlayerIdOf(r);
        if (r.endpoint == "initialize") {
            auto it = playerOfDevice.find(Lookup(r.fields, "deviceId"));
            if (it != playerOfDevice.end()) player = it->second;
        }
        if (!player) continue;
        Row& row = rows[*player];
        row.firstSeenMs = row.requests == 0 ? r.receivedAtMs : std::min(row.firstSeenMs, r.receivedAtMs);
        row.lastSeenMs = std::max(row.lastSeenMs, r.receivedAtMs);
        ++row.requests;
        if (!Accepted(r)) continue;
        if (r.endpoint == "initialize") {
            for (const char* f : {"deviceModel", "deviceOs", "platform", "lang", "clientVersion", "userAge"})
                if (HasField(r.fields, f)) row.device[f] = Lookup(r.fields, f);
            if (!Lookup(r.fields, "advertiserId").empty()) row.advertiserId = Lookup(r.fields, "advertiserId");
            if (config.abTestId) {
                row.abTestId = *config.abTestId;
                row.abTestGroup = config.abTestGroup;
            }
        } else if (r.endpoint == "updatePlayerAbTestAttributes") {
            if (auto id = ParseInt(Lookup(r.fields, "abTestId"))) row.abTestId = *id;
            if (auto group = ParseInt(Lookup(r.fields, "abTestGroup"))) row.abTestGroup = *group;
        } else if (r.endpoint == "updatePlayerAdvertiserId") {
            row.advertiserId = Lookup(r.fields, "advertiserId");
        } else if (r.endpoint == "updatePlayerAppsFlyerAttributes") {
            row.attributes["conversionData"] = Lookup(r.fields, "conversionData");
        } else if (r.endpoint == "updatePlayerPushAttributes") {
            row.attributes["pushToken"] = Lookup(r.fields, "pushToken");
        } else if (r.endpoint == "updatePlayerProgress") {
            for (const auto& s : ProgressSteps(r)) {
                auto level = LevelOf(s.stepName);
                if (!level) continue;
                row.levelReached = std::max(row.levelReached.value_or(0), *level);
                (s.status == 1 ? row.won : row.lost) += s.count;
            }
        }
    }

    // What the reporting endpoints delivered, by player: each row starts from it.
    std::map<std::int64_t, json> reports;
    for (const auto& p : reported) {
        if (!p.is_object() || !p.contains("playerId") || !p["playerId"].is_number_integer()) continue;
        reports[p["playerId"].get<std::int64_t>()] = p;
        rows.try_emplace(p["playerId"].get<std::int64_t>());
    }

    json list = json::array();
    for (const auto& [id, row] : rows) {
        json entry = reports.count(id) ? reports[id] : json::object();
        for (const char* kind : {"sessionRecords", "legacySessions", "advertiserIds", "conversionData", "pushTokens", "abTests"})
            if (!entry.contains(kind)) entry[kind] = json::array();
        entry.update({{"playerId", id},
                        {"deviceId", row.deviceId},
                        {"device", row.device},
                        {"firstSeenMs", row.requests ? json(row.firstSeenMs) : json(nullptr)},
                        {"lastSeenMs", row.requests ? json(row.lastSeenMs) : json(nullptr)},
                        {"requests", row.requests},
                        {"levelReached", row.levelReached ? json(*row.levelReached) : json(nullptr)},
                        {"levelsWon", row.won},
                        {"levelsLost", row.lost},
                        {"abTestId", row.abTestId},
                        {"abTestGroup", row.abTestGroup},
                        {"advertiserId", row.advertiserId},
                        {"attributes", row.attributes}});
        list.push_back(std::move(entry));
    }
    return list;
}

json DevServerDashboard::Funnel(const std::vector<ReceivedRequest>& received) {
    struct Level {
        std::set<std::int64_t> players;
        std::int64_t won = 0, lost = 0;
        std::vector<std::pair<double, std::int64_t>> durations;  // seconds per attempt, attempts
    };
    std::map<int, Level> levels;
    Level gameStart;
    for (const auto& r : received) {
        if (r.endpoint != "updatePlayerProgress" || !Accepted(r)) continue;
        const std::int64_t player = PlayerIdOf(r).value_or(0);
        for (const auto& s : ProgressSteps(r)) {
            auto level = LevelOf(s.stepName);
            if (!level && s.stepName != "GameStart") continue;
            Level& l = level ? levels[*level] : gameStart;
            l.players.insert(player);
            (s.status == 1 ? l.won : l.lost) += s.count;
            // Records of one name and outcome arrive summed; each attempt is taken at their mean.
            l.durations.emplace_back(static_cast<double>(s.duration) / static_cast<double>(s.count), s.count);
        }
    }
    auto row = [](const Level& l) {
        return json{{"players", l.players.size()},
                    {"started", l.won + l.lost},
                    {"won", l.won},
                    {"lost", l.lost},
                    {"medianDurationSeconds", WeightedMedian(l.durations)}};
    };
    json list = json::array();
    for (const auto& [number, l] : levels) {
        json r = row(l);
        char name[16];
        std::snprintf(name, sizeof name, "L%03d", number);
        r["level"] = number;
        r["stepName"] = name;
        list.push_back(std::move(r));
    }
    return {{"levels", list}, {"gameStart", row(gameStart)}};
}

json DevServerDashboard::Sessions(const std::vector<ReceivedRequest>& received) {
    std::vector<Stretch> stretches = SessionStretches(received);
    std::stable_sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
        return a.playerId != b.playerId ? a.playerId < b.playerId : a.endMs < b.endMs;
    });
    struct Session {
        std::int64_t playerId, startMs, endMs, seconds, reports, ads;
    };
    std::vector<Session> sessions;
    for (const auto& s : stretches) {
        const std::int64_t start = s.endMs - s.seconds * 1000;
        if (!sessions.empty() && sessions.back().playerId == s.playerId &&
            start - sessions.back().endMs <= kSessionGapMs) {
            Session& last = sessions.back();
            last.endMs = std::max(last.endMs, s.endMs);
            last.seconds += s.seconds;
            ++last.reports;
            last.ads += s.ads;
        } else {
            sessions.push_back({s.playerId, start, s.endMs, s.seconds, 1, s.ads});
        }
    }
    json perPlayer = json::array(), list = json::array();
    for (const auto& s : sessions) {
        list.push_back({{"playerId", s.playerId}, {"startMs", s.startMs}, {"endMs", s.endMs},
                        {"seconds", s.seconds}, {"reports", s.reports}, {"adsWatched", s.ads}});
        if (perPlayer.empty() || perPlayer.back()["playerId"] != s.playerId)
            perPlayer.push_back({{"playerId", s.playerId}, {"sessions", 0}, {"reports", 0}, {"totalSeconds", 0},
                                 {"longestSeconds", 0}, {"adsWatched", 0}});
        json& p = perPlayer.back();
        p["sessions"] = p["sessions"].get<std::int64_t>() + 1;
        p["reports"] = p["reports"].get<std::int64_t>() + s.reports;
        p["totalSeconds"] = p["totalSeconds"].get<std::int64_t>() + s.seconds;
        p["longestSeconds"] = std::max(p["longestSeconds"].get<std::int64_t>(), s.seconds);
        p["adsWatched"] = p["adsWatched"].get<std::int64_t>() + s.ads;
    }
    return {{"players", perPlayer}, {"sessions", list}, {"sessionGapSeconds", kSessionGapMs / 1000}};
}

json DevServerDashboard::Performance(const std::vector<ReceivedRequest>& received) {
    json list = json::array();
    for (const auto& r : received) {
        if (r.endpoint != "performance" || !EnvelopeAccepted(r)) continue;
        json row = {{"seq", r.seq}, {"receivedAtMs", r.receivedAtMs}, {"httpStatus", r.httpStatus},
                    {"returnCode", r.returnCode}, {"accepted", Accepted(r)}};
        for (const char* f : {"deviceModel", "deviceOs"}) row[f] = Lookup(r.fields, f);
        for (const char* f : {"qualitySetting", "initialFps", "finalFps"}) {
            auto v = ParseInt(Lookup(r.fields, f));
            row[f] = v ? json(*v) : json(nullptr);
        }
        list.push_back(std::move(row));
    }
    return {{"reports", list}};
}

json DevServerDashboard::LastRequests(const std::vector<ReceivedRequest>& received, std::size_t count) {
    json list = json::array();
    for (auto it = received.rbegin(); it != received.rend() && list.size() < count; ++it) list.push_back(it->ToJson());
    return {{"requests", list}, {"total", received.size()}};
}

void DevServerDashboard::SetSecurityHeaders(const std::string& path, httplib::Response& res) {
    if (path != "/admin" && path.rfind("/admin/", 0) != 0) return;
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
                   "object-src 'none'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("Cross-Origin-Resource-Policy", "same-origin");
    // The page's files are checked again on every load; data is never kept.
    bool pageFile = path == "/admin" || path == "/admin/";
    for (const auto& f : DashboardFiles()) pageFile = pageFile || path == "/admin/" + std::string(f.name);
    res.set_header("Cache-Control", pageFile ? "no-cache" : "no-store");
}

void DevServerDashboard::Mount(httplib::Server& server, GmDevServer& owner) {
    server.set_post_routing_handler(
        [](const httplib::Request& req, httplib::Response& res) { SetSecurityHeaders(req.path, res); });

    auto page = [&owner](const std::string& name) {
        return [&owner, name](const httplib::Request& req, httplib::Response& res) {
            if (owner.AdminRefusal(req) == 403) return GmDevServer::WriteRefusal(res, 403);
            for (const auto& f : DashboardFiles())
                if (f.name == name) return res.set_content(std::string(f.body), std::string(ContentType(name)));
            res.status = 404;
        };
    };
    server.Get("/admin", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/admin/"); });
    server.Get("/admin/", page("index.html"));
    for (const auto& f : DashboardFiles()) server.Get("/admin/" + std::string(f.name), page(std::string(f.name)));

    auto data = [&owner](json (*view)(GmDevServer&, const httplib::Request&)) {
        return [&owner, view](const httplib::Request& req, httplib::Response& res) {
            if (int refusal = owner.AdminRefusal(req)) return GmDevServer::WriteRefusal(res, refusal);
            SendJson(res, view(owner, req));
        };
    };
    server.Get("/admin/summary", data([](GmDevServer& s, const httplib::Request&) {
        const auto& cfg = s.Config();
        return json{{"gameId", cfg.gameId},
                    {"endpoints", GmDevServer::EndpointNames()},
                    {"received", s.Received().size()},
                    {"players", Players(s.Received(), s.Devices(), cfg, s.Players()).size()},
                    {"abTestId", cfg.abTestId ? json(*cfg.abTestId) : json(nullptr)},
                    {"abTestGroup", cfg.abTestId ? json(cfg.abTestGroup) : json(nullptr)}};
    }));
    server.Get("/admin/players", data([](GmDevServer& s, const httplib::Request&) {
        return Players(s.Received(), s.Devices(), s.Config(), s.Players());
    }));
    server.Get("/admin/funnel", data([](GmDevServer& s, const httplib::Request&) { return Funnel(s.Received()); }));
    server.Get("/admin/sessions", data([](GmDevServer& s, const httplib::Request&) { return Sessions(s.Received()); }));
    server.Get("/admin/performance",
               data([](GmDevServer& s, const httplib::Request&) { return Performance(s.Received()); }));
    server.Get("/admin/requests", [&owner](const httplib::Request& req, httplib::Response& res) {
        if (int refusal = owner.AdminRefusal(req)) return GmDevServer::WriteRefusal(res, refusal);
        std::size_t last = kDefaultLastRequests;
        if (req.has_param("last")) {
            auto v = ParseInt(req.get_param_value("last"));
            if (!v || *v < 1 || *v > 10'000) {
                res.status = 400;
                return SendJson(res, {{"error", "last: expected an integer from 1 to 10000"}});
            }
            last = static_cast<std::size_t>(*v);
        }
        SendJson(res, LastRequests(owner.Received(), last));
    });
}

}  // namespace DevServer
