// DevServerDashboard: the web page of gm-devserver at /admin/ and the JSON views behind it.
//
// Every view is computed from what the server received (the recorded requests, fields in order,
// the secret key's value never kept) and from its player table:
//   GET /admin/summary      game id, the endpoint names, how many requests were received
//   GET /admin/players      one row per player: device, first and last seen, level reached,
//                           A/B group, attributes and advertiser id when sent, with every
//                           report the reporting endpoints delivered for it
//   GET /admin/funnel       per level: players, started, won, lost, median duration
//   GET /admin/sessions     session count and play time per player, and every session's length
//   GET /admin/performance  the quality-tuning reports
//   GET /admin/requests     the last requests, newest first (?last=N, default 50)
// Data views answer only a loopback caller with the header "X-Admin-Token" (401 without it or
// with a wrong one, 403 from any other address) and are never cached. The page's own files
// (index.html, dashboard.css, dashboard.js, favicon.svg) hold no data; they are compiled into the
// program and served to a loopback caller without the token, so the login form can load.
//
// A request counts as the game's when its envelope was accepted (the right secret key, game id
// and client version). A record counts as received when the server answered it with status 200
// and "ServerReturnCode" 0: a record the server refused or failed is sent again by the client and
// is counted when that attempt is accepted, so nothing is counted twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/devserver/DevServerConfig.h"
#include "app/devserver/DevServerStore.h"

namespace httplib {
class Server;
struct Response;
}  // namespace httplib

namespace DevServer {

class GmDevServer;

// One file of the page, compiled into the program from app/devserver/web.
struct DashboardFile {
    std::string_view name;  // file name under /admin/
    std::string_view body;
};
const std::vector<DashboardFile>& DashboardFiles();

class DevServerDashboard {
public:
    // Play stretches less than this far apart belong to one session.
    static constexpr std::int64_t kSessionGapMs = 60'000;
    static constexpr std::size_t kDefaultLastRequests = 50;

    // A list of rows by player id. `reported` is the store's per-player list of what the
    // reporting endpoints delivered (GmDevServer::Players()); each row is its entry with the
    // dashboard's fields added.
    static nlohmann::json Players(const std::vector<ReceivedRequest>& received,
                                  const std::vector<PlayerDevice>& devices, const DevServerConfig& config,
                                  const nlohmann::json& reported = nlohmann::json::array());
    static nlohmann::json Funnel(const std::vector<ReceivedRequest>& received);
    static nlohmann::json Sessions(const std::vector<ReceivedRequest>& received);
    static nlohmann::json Performance(const std::vector<ReceivedRequest>& received);
    static nlohmann::json LastRequests(const std::vector<ReceivedRequest>& received, std::size_t count);

    // Adds the routes above to the server. It also takes the server's post-routing handler to put
    // the security headers on every /admin response.
    static void Mount(httplib::Server& server, GmDevServer& owner);

    // No caching, a content security policy that allows only this origin, no framing.
    static void SetSecurityHeaders(const std::string& path, httplib::Response& res);
};

}  // namespace DevServer
