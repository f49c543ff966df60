/*
 * These tests post form requests to a running dev server the way a game client would, then read
 * the JSON admin views and check what was recorded. A refused call, such as one with a wrong
 * secret, still gets HTTP status 200, so the posted status alone doesn't show acceptance; the
 * proof is in the views read afterwards. Faults set on the server make chosen calls fail, to show
 * that a record sent again after a failure counts once. The last tests cover the admin side
 * itself: its token, its static pages, their headers and the caller's address.
 */
#include "app/devserver/DevServerDashboard.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <vector>

#include "engine/platform/HttpClient.h"
#include "tests/app/devserver/DevServerFixture.h"

namespace DevServer {
namespace {

using nlohmann::json;

// Helpers for building client requests, on top of the fixture that supplies the server, the HTTP
// client and the admin access.
class DashboardTest : public DevServerTest {
protected:
    // Posts the envelope (with this secret) and the fields; returns the HTTP status.
    int Send(const std::string& endpoint, const std::vector<std::pair<std::string, std::string>>& fields,
             const std::string& secret = "test-secret-1234") {
        // The envelope fields go in first and the caller's fields follow in their given order. The
        // last-requests test compares the whole list of field names, so changing this order breaks
        // it.
        Engine::WebForm form;
        form.AddField("clientApiVersion", "1.2");
        form.AddField("secretKey", secret);
        form.AddField("gameId", "77");
        for (const auto& [k, v] : fields) form.AddField(k, v);
        auto r = Post(endpoint, form.Encode());
        // The expectation isn't fatal, so the function goes on and returns -1 when there was no
        // response. The caller's status check then fails too, and the null result is never read.
        EXPECT_TRUE(r) << endpoint;
        return r ? r->status : -1;
    }
    int Progress(const std::string& player, const std::vector<json>& records,
                 const std::string& secret = "test-secret-1234") {
        // The records travel as one JSON array, serialized into a single text field of the form.
        return Send("updatePlayerProgress", {{"playerId", player}, {"progress", json(records).dump()}}, secret);
    }
    // A status of 1 stands for a win and 0 for a loss. With a count above 1, the duration is the
    // sum over all those attempts.
    static json Record(const std::string& step, int count, int seconds, int status) {
        return {{"stepName", step}, {"stepCount", count}, {"stepDuration", seconds}, {"status", status}};
    }
    // Builds the session payload from pairs of key and seconds. A key is the player id, an
    // underscore and the end of the stretch in Unix seconds, so "7_1000030" with 30 covers 1000000
    // to 1000030. The value under "i" is itself JSON, but stored as a string, hence the inner
    // dump; its list stays empty when no ads are asked for.
    static json SessionData(const std::vector<std::pair<std::string, int>>& records, int adsPerRecord = 0) {
        json list = json::array();
        for (const auto& [key, seconds] : records) {
            json impressions = {{"impressionDataList", json::array()}};
            if (adsPerRecord)
                impressions["impressionDataList"].push_back(
                    {{"g", ""}, {"n", "NaN"}, {"f", ""}, {"c", adsPerRecord}, {"r", 0.0}});
            list.push_back({{"k", key}, {"d", seconds}, {"i", impressions.dump()}});
        }
        return {{"impressionDataList", list}};
    }
    // Returns a pointer into the given funnel, so the funnel must outlive it; null when the level
    // isn't listed.
    static const json* Level(const json& funnel, int level) {
        for (const auto& l : funnel["levels"])
            if (l["level"] == level) return &l;
        return nullptr;
    }
};

// Sends a mix of accepted, refused, failed and malformed records, then checks that only the
// accepted ones reach the funnel. The order matters, because each fault applies to the calls after
// it.
TEST_F(DashboardTest, FunnelCountsAcceptedProgressRecordsOnce) {
    // Player 100001: level 1 won in 20 s; level 2 lost twice (summed: 2 attempts, 30 s) and won
    // once in 40 s; the game start closed after 7 s.
    EXPECT_EQ(Progress("100001", {Record("GameStart", 1, 7, 1), Record("L001", 1, 20, 1)}), 200);
    // The same step appears twice in one request, once as losses and once as a win, and both
    // records must count towards the same level.
    EXPECT_EQ(Progress("100001", {Record("L002", 2, 30, 0), Record("L002", 1, 40, 1)}), 200);
    // Player 100002: level 1 lost in 10 s, first refused with code -1 (the client keeps the record
    // and sends it again), then accepted.
    Faults refuse;
    // This fault keeps the HTTP status at 200 and changes only the return code, so the server must
    // not count a record merely because the call was answered. If it did, player 100002 would show
    // up with two losses.
    refuse.returnCode["updatePlayerProgress"] = -1;
    _server->SetFaults(refuse);
    EXPECT_EQ(Progress("100002", {Record("L001", 1, 10, 0)}), 200);
    _server->SetFaults(Faults{});
    EXPECT_EQ(Progress("100002", {Record("L001", 1, 10, 0)}), 200);
    // Neither a wrong secret nor a failed call counts; nor a record that is not one.
    EXPECT_EQ(Progress("100003", {Record("L001", 5, 50, 1)}, "not-the-secret"), 200);
    Faults fail;
    // One failure is used up by the next call, so the posts after it get 200 again without the
    // faults being reset.
    fail.failFirst = 1;
    _server->SetFaults(fail);
    EXPECT_EQ(Progress("100003", {Record("L003", 1, 50, 1)}), 500);
    // The first record has text where a count belongs and the second has a count of zero. Neither
    // may create a level 3, and the broken JSON in the next call must not either; the check for
    // exactly two levels below covers all three.
    EXPECT_EQ(Progress("100003", {{{"stepName", "L003"}, {"stepCount", "one"}}, Record("L003", 0, 5, 1)}), 200);
    EXPECT_EQ(Send("updatePlayerProgress", {{"playerId", "100003"}, {"progress", "[{\"stepName\":"}}), 200);

    const json funnel = AdminGet("/admin/funnel");
    ASSERT_EQ(funnel["levels"].size(), 2u) << funnel.dump();
    struct Row { int level; const char* step; int players, started, won, lost; double median; };
    // Started is the sum of the attempts, not the number of records: level 2 has 2 + 1 = 3. A
    // summed duration is split evenly, 30 s over 2 attempts giving 15 and 15. Counted as a single
    // 30 s attempt, it would move the median with 40 to 35.
    const Row rows[] = {
        {1, "L001", 2, 2, 1, 1, 15.0},  // 10 and 20 s
        {2, "L002", 1, 3, 1, 2, 15.0},  // 15, 15 and 40 s
    };
    for (const auto& row : rows) {
        const json* l = Level(funnel, row.level);
        ASSERT_NE(l, nullptr) << row.step;
        EXPECT_EQ((*l)["stepName"], row.step);
        EXPECT_EQ((*l)["players"], row.players) << row.step;
        EXPECT_EQ((*l)["started"], row.started) << row.step;
        EXPECT_EQ((*l)["won"], row.won) << row.step;
        EXPECT_EQ((*l)["lost"], row.lost) << row.step;
        EXPECT_DOUBLE_EQ((*l)["medianDurationSeconds"].get<double>(), row.median) << row.step;
    }
    EXPECT_EQ(funnel["levels"][0]["level"], 1);  // in level order
    EXPECT_EQ(funnel["gameStart"]["started"], 1);
    EXPECT_DOUBLE_EQ(funnel["gameStart"]["medianDurationSeconds"].get<double>(), 7.0);
}

// Two players register, one then reports progress and the other sends attributes. Each must show
// its own data only, and calls with a wrong secret must leave no trace in either.
TEST_F(DashboardTest, PlayersShowDeviceProgressGroupAndWhatWasSent) {
    EXPECT_EQ(Send("initialize", {{"platform", "2"}, {"deviceId", "dev-A"}, {"lang", "de"},
                                  {"deviceModel", "Pixel 7"}, {"deviceOs", "Android 14"}, {"clientVersion", "1.3"},
                                  {"advertiserId", "ad-111"}}),
              200);
    EXPECT_EQ(Send("initialize", {{"platform", "2"}, {"deviceId", "dev-B"}, {"deviceModel", "Desk"}}), 200);
    // The server hands out the player ids, so they are read back here before any call can name a
    // player. The form fields are text, hence the conversion.
    const json players0 = AdminGet("/admin/players");
    ASSERT_EQ(players0.size(), 2u) << players0.dump();
    const std::string a = std::to_string(players0[0]["playerId"].get<std::int64_t>());
    const std::string b = std::to_string(players0[1]["playerId"].get<std::int64_t>());

    EXPECT_EQ(Progress(a, {Record("L001", 1, 20, 1), Record("L002", 1, 9, 1), Record("L003", 1, 30, 0)}), 200);
    EXPECT_EQ(Send("updatePlayerAbTestAttributes", {{"playerId", b}, {"abTestId", "8"}, {"abTestGroup", "3"}}), 200);
    EXPECT_EQ(Send("updatePlayerAdvertiserId", {{"playerId", b}, {"advertiserId", "ad-222"}}), 200);
    EXPECT_EQ(Send("updatePlayerAppsFlyerAttributes", {{"playerId", b}, {"conversionData", "{\"media\":\"x\"}"}}), 200);
    EXPECT_EQ(Send("updatePlayerPushAttributes", {{"playerId", b}, {"pushToken", "push-9"}}), 200);
    // A caller without the secret makes no player and changes none.
    EXPECT_EQ(Send("updatePlayerAdvertiserId", {{"playerId", a}, {"advertiserId", "forged"}}, "guess"), 200);
    EXPECT_EQ(Send("updatePlayerPushAttributes", {{"playerId", "555"}, {"pushToken", "forged"}}, "guess"), 200);

    const json players = AdminGet("/admin/players");
    ASSERT_EQ(players.size(), 2u) << players.dump();
    const json& pa = players[0];
    EXPECT_EQ(pa["deviceId"], "dev-A");
    EXPECT_EQ(pa["device"]["deviceModel"], "Pixel 7");
    EXPECT_EQ(pa["device"]["deviceOs"], "Android 14");
    EXPECT_EQ(pa["device"]["lang"], "de");
    // Level 3 was lost but still counts as reached; only the wins of levels 1 and 2 enter the next
    // figure.
    EXPECT_EQ(pa["levelReached"], 3);
    EXPECT_EQ(pa["levelsWon"], 2);
    EXPECT_EQ(pa["levelsLost"], 1);
    EXPECT_EQ(pa["abTestId"], 5);  // as "initialize" answered it
    EXPECT_EQ(pa["abTestGroup"], 2);
    EXPECT_EQ(pa["advertiserId"], "ad-111");
    EXPECT_TRUE(pa["attributes"].empty());
    // The initialize call and the progress call make 2. Three records in one progress call are
    // still one request, and the refused call for this player isn't counted.
    EXPECT_EQ(pa["requests"], 2);
    // Less or equal, since both calls can fall within the same millisecond.
    EXPECT_LE(pa["firstSeenMs"].get<std::int64_t>(), pa["lastSeenMs"].get<std::int64_t>());

    const json& pb = players[1];
    EXPECT_EQ(pb["deviceId"], "dev-B");
    // With no progress the level is null, not 0.
    EXPECT_TRUE(pb["levelReached"].is_null());
    // The later update replaces the test and group that initialize had assigned.
    EXPECT_EQ(pb["abTestId"], 8);
    EXPECT_EQ(pb["abTestGroup"], 3);
    EXPECT_EQ(pb["advertiserId"], "ad-222");
    EXPECT_EQ(pb["attributes"]["conversionData"], "{\"media\":\"x\"}");
    EXPECT_EQ(pb["attributes"]["pushToken"], "push-9");
    // With everything the reporting endpoints delivered for the player.
    EXPECT_EQ(pb["pushTokens"].at(0)["value"], "push-9") << pb.dump();
    EXPECT_EQ(pb["abTests"].at(0)["value"], "8,3") << pb.dump();
    EXPECT_TRUE(pa["pushTokens"].empty()) << pa.dump();
}

// Covers how records merge into sessions, how resent ones are dropped and how the older report
// format is added, all checked against one table of totals at the end.
TEST_F(DashboardTest, SessionsJoinNearbyStretchesAndCountEveryRecordOnce) {
    EXPECT_TRUE(AdminGet("/admin/sessions")["sessions"].empty());

    // Player 7: two 30 s records back to back, then one of 20 s an hour later: two sessions.
    EXPECT_EQ(Send("updateSessionData", {{"playerId", "7"},
                                         {"sessionData", SessionData({{"7_1000030", 30}, {"7_1000060", 30}}, 1).dump()}}),
              200);
    EXPECT_EQ(Send("updateSessionData", {{"playerId", "7"}, {"sessionData", SessionData({{"7_1003660", 20}}).dump()}}),
              200);
    // A resend of an accepted record adds nothing; two records made in the same second both count.
    EXPECT_EQ(Send("updateSessionData", {{"playerId", "7"}, {"sessionData", SessionData({{"7_1000060", 30}}).dump()}}),
              200);
    // Here the keys are equal but the durations differ, so the key alone can't be what marks a
    // resend. Together they give one session of 12 + 3 = 15 s.
    EXPECT_EQ(Send("updateSessionData",
                   {{"playerId", "8"}, {"sessionData", SessionData({{"8_2000000", 12}, {"8_2000000", 3}}).dump()}}),
              200);
    // A failed call is sent again by the client, so it is not counted.
    Faults fail;
    // A status fault stays in force until the faults are replaced, unlike a failure count, so it
    // must be cleared before the next accepted call. The 99 s must not show in player 8's total.
    fail.status["updateSessionData"] = 500;
    _server->SetFaults(fail);
    EXPECT_EQ(Send("updateSessionData", {{"playerId", "8"}, {"sessionData", SessionData({{"8_2000500", 99}}).dump()}}),
              500);
    _server->SetFaults(Faults{});
    // The legacy report: one stretch per request.
    EXPECT_EQ(Send("updateSession", {{"playerId", "9"}, {"duration", "45"}, {"rewardedWatched", "1"},
                                     {"interstitialWatched", "2"}, {"bannerWatched", "0"}}),
              200);

    const json s = AdminGet("/admin/sessions");
    struct Want { std::int64_t player, sessions, reports, total, longest, ads; };
    // Player 7's first two records touch at 1000030 and join into 60 s; the third starts at
    // 1003640, 3580 s after they end, and stands alone, for 80 s in total. The ads are one in each
    // of the first two records, and 1 + 2 + 0 from player 9's report.
    const Want want[] = {{7, 2, 3, 80, 60, 2}, {8, 1, 2, 15, 15, 0}, {9, 1, 1, 45, 45, 3}};
    ASSERT_EQ(s["players"].size(), std::size(want)) << s.dump();
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const json& p = s["players"][i];
        EXPECT_EQ(p["playerId"], want[i].player);
        EXPECT_EQ(p["sessions"], want[i].sessions) << p.dump();
        EXPECT_EQ(p["reports"], want[i].reports) << p.dump();
        EXPECT_EQ(p["totalSeconds"], want[i].total) << p.dump();
        EXPECT_EQ(p["longestSeconds"], want[i].longest) << p.dump();
        EXPECT_EQ(p["adsWatched"], want[i].ads) << p.dump();
    }
    // The sum of the sessions column above: 2 + 1 + 1.
    ASSERT_EQ(s["sessions"].size(), 4u);
    // The start is the key time minus the duration, in milliseconds: (1000030 - 30) * 1000.
    EXPECT_EQ(s["sessions"][0]["startMs"], 1'000'000'000);  // the first record covers 30 s before its key time
    EXPECT_EQ(s["sessions"][0]["endMs"], 1'000'060'000);
}

// The request log and the performance reports follow different rules: a refused call appears in
// the log but not among the reports.
TEST_F(DashboardTest, PerformanceAndLastRequestsShowWhatArrivedWithoutTheSecret) {
    EXPECT_EQ(Send("performance", {{"deviceModel", "Desk"}, {"deviceOs", "Linux"}, {"qualitySetting", "7"},
                                   {"initialFps", "41"}, {"finalFps", "58"}}),
              200);
    EXPECT_EQ(Send("performance", {{"deviceModel", "Forged"}}, "guess"), 200);
    const json perf = AdminGet("/admin/performance")["reports"];
    ASSERT_EQ(perf.size(), 1u) << perf.dump();
    EXPECT_EQ(perf[0]["deviceModel"], "Desk");
    // Sent as text in the form, but shown as a number.
    EXPECT_EQ(perf[0]["qualitySetting"], 7);
    EXPECT_EQ(perf[0]["initialFps"], 41);
    EXPECT_EQ(perf[0]["finalFps"], 58);
    EXPECT_EQ(perf[0]["accepted"], true);

    EXPECT_EQ(Send("updateSession", {{"playerId", "3"}, {"duration", "5"}}), 200);
    const json last = AdminGet("/admin/requests?last=2");
    ASSERT_EQ(last["requests"].size(), 2u);
    // Both performance calls and the session report count, so the refused one is included; it's
    // also the second entry below.
    EXPECT_EQ(last["total"], 3);
    EXPECT_EQ(last["requests"][0]["endpoint"], "updateSession");  // newest first
    EXPECT_EQ(last["requests"][1]["endpoint"], "performance");
    const json fields = last["requests"][0]["fields"];
    std::vector<std::string> names;
    for (const auto& f : fields) names.push_back(f[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "duration"}));
    // Each field is a pair of name and value. The name of the secret field stays visible and only
    // its value is replaced.
    EXPECT_EQ(fields[1][1], "(hidden)");
    EXPECT_EQ(AdminGet("/admin/requests")["requests"].size(), 3u);
    // Zero, text and a too large number are each refused with an error that names the parameter,
    // instead of being clamped or falling back to the default.
    for (const char* bad : {"/admin/requests?last=0", "/admin/requests?last=x", "/admin/requests?last=99999"}) {
        auto r = _client->Get(bad, {{"X-Admin-Token", AdminToken()}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << bad;
        EXPECT_NE(r->body.find("last"), std::string::npos);
    }
    const json summary = AdminGet("/admin/summary");
    EXPECT_EQ(summary["gameId"], 77);
    EXPECT_EQ(summary["received"], 3);
    EXPECT_EQ(summary["players"], 1);  // player 3, known by its session report
    EXPECT_EQ(summary["endpoints"].size(), GmDevServer::EndpointNames().size());
    // No view holds the secret.
    for (const char* path : {"/admin/players", "/admin/funnel", "/admin/sessions", "/admin/performance",
                             "/admin/requests", "/admin/summary", "/admin/faults"})
        EXPECT_EQ(_client->Get(path, {{"X-Admin-Token", AdminToken()}})->body.find("test-secret-1234"),
                  std::string::npos)
            << path;
}

// The JSON library throws by default when it has to write a string that isn't valid UTF-8, so
// client bytes like these would break a view unless they were replaced first.
TEST_F(DashboardTest, BytesThatAreNotUtf8AreShownAsReplacementCharacters) {
    // The bytes FF and FE can't occur in UTF-8, and each becomes its own replacement character.
    auto r = Post("initialize", Envelope() + "&deviceId=dev-X&deviceModel=Desk%FF%FE");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // C3 opens a two-byte sequence, but 28 is a plain "(" and can't continue it. Only the C3 is
    // replaced and the bracket survives.
    auto performance = Post("performance", Envelope() + "&deviceModel=%C3%28&qualitySetting=3");
    ASSERT_TRUE(performance);
    const json players = AdminGet("/admin/players");
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0]["device"]["deviceModel"], "Desk\uFFFD\uFFFD");
    const json reports = AdminGet("/admin/performance")["reports"];
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]["deviceModel"], "\uFFFD(");
    EXPECT_FALSE(AdminGet("/admin/requests").is_null());
}

// The static pages must load without a token because they hold the login form; every data view and
// every change needs it.
TEST_F(DashboardTest, DataNeedsTheTokenThePageDoesNot) {
    const char* views[] = {"/admin/summary", "/admin/players",  "/admin/funnel", "/admin/sessions",
                           "/admin/performance", "/admin/requests", "/admin/faults", "/admin/received"};
    for (const char* path : views) {
        // No token, a wrong one, and the right one with a character added. The last case fails if
        // only the beginning is compared.
        for (const httplib::Headers& h : {httplib::Headers{}, httplib::Headers{{"X-Admin-Token", "guess"}},
                                          httplib::Headers{{"X-Admin-Token", AdminToken() + "x"}}}) {
            auto r = _client->Get(path, h);
            ASSERT_TRUE(r) << path;
            EXPECT_EQ(r->status, 401) << path;
            EXPECT_EQ(r->body.find("players"), std::string::npos) << path;
            EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << path;
        }
        auto ok = _client->Get(path, {{"X-Admin-Token", AdminToken()}});
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->status, 200) << path;
        EXPECT_EQ(ok->get_header_value("Cache-Control"), "no-store") << path;
        EXPECT_EQ(ok->get_header_value("Content-Type"), "application/json") << path;
    }
    EXPECT_EQ(_client->Put("/admin/faults", R"({"failFirst": 3})", "application/json")->status, 401);
    EXPECT_EQ(_client->Delete("/admin/received")->status, 401);
    // The status alone wouldn't show that the refused PUT was also without effect; the unchanged
    // fault count does.
    EXPECT_EQ(_server->GetFaults().failFirst, 0);

    struct Page { const char* path; const char* type; const char* holds; };
    // Each page is paired with a piece of text from its own content, so serving the wrong file
    // under a path fails even if the type matches.
    const Page pages[] = {{"/admin/", "text/html; charset=utf-8", "id=\"login-form\""},
                          {"/admin/index.html", "text/html; charset=utf-8", "dashboard.js"},
                          {"/admin/dashboard.js", "text/javascript; charset=utf-8", "X-Admin-Token"},
                          {"/admin/dashboard.css", "text/css; charset=utf-8", "body"},
                          {"/admin/favicon.svg", "image/svg+xml", "<svg"}};
    for (const auto& p : pages) {
        auto r = _client->Get(p.path);
        ASSERT_TRUE(r) << p.path;
        EXPECT_EQ(r->status, 200) << p.path;
        EXPECT_EQ(r->get_header_value("Content-Type"), p.type) << p.path;
        EXPECT_NE(r->body.find(p.holds), std::string::npos) << p.path;
        const std::string csp = r->get_header_value("Content-Security-Policy");
        EXPECT_NE(csp.find("default-src 'self'"), std::string::npos) << p.path;
        EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << p.path;
        // Rules out 'unsafe-inline' and 'unsafe-eval' in one search, so the pages must keep
        // scripts and styles in separate files.
        EXPECT_EQ(csp.find("unsafe"), std::string::npos) << p.path;
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY") << p.path;
        EXPECT_EQ(r->get_header_value("X-Content-Type-Options"), "nosniff") << p.path;
    }
    auto redirect = _client->Get("/admin");
    ASSERT_TRUE(redirect);
    // Seen only because the client doesn't follow redirects by itself.
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(redirect->get_header_value("Location"), "/admin/");
    auto missing = _client->Get("/admin/nothing.js");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The policy header is present on the error response too, not only on pages that exist.
    EXPECT_FALSE(missing->get_header_value("Content-Security-Policy").empty());
}

// Calls the check directly with hand-made requests, since a real connection to the test server
// couldn't pretend to come from another address. A result of 0 means admitted, otherwise it's the
// HTTP status to answer with.
TEST_F(DashboardTest, OnlyLoopbackCallersGetIn) {
    struct Case { const char* addr; const char* token; int refusal; };
    // The table below keeps pointers into this string, so it has to live as long as the table.
    const std::string token = AdminToken();
    // A valid token doesn't help from another address: the answer is 403, not 401. The last case
    // is an IPv4 address in its IPv6-mapped form, which must not pass for a local one.
    const Case cases[] = {{"127.0.0.1", token.c_str(), 0},
                          {"127.0.0.1", "", 401},
                          {"10.1.2.3", token.c_str(), 403},
                          {"::ffff:192.168.0.9", token.c_str(), 403}};
    for (const auto& c : cases) {
        httplib::Request r;
        r.remote_addr = c.addr;
        // An empty token leaves the header out entirely instead of sending it blank.
        if (*c.token) r.headers.emplace("X-Admin-Token", c.token);
        EXPECT_EQ(_server->AdminRefusal(r), c.refusal) << c.addr;
    }
}

}  // namespace
}  // namespace DevServer
