/*
 * Runs a real development server over HTTPS on the loopback address and checks what it answers,
 * stores and lists. Most tests post a form body to a tracker endpoint, then compare the JSON reply
 * with the test configuration or look at what the server recorded, directly or through the
 * token-protected admin endpoints. The fixture starts the server in a temporary directory and
 * builds a client that verifies the server's own certificate, so the server has to be running
 * before a request is made. Form parsing, configuration errors and the admin token file are tested
 * without the fixture.
 */
#include "app/devserver/GmDevServer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <httplib.h>

#include <fstream>
#include <iterator>

#include "tests/support/TempDir.h"

namespace DevServer {
namespace {

DevServerConfig TestConfig() {
    return DevServerConfig::FromJson(nlohmann::json::parse(R"({
        "gameId": 77, "secretKey": "test-secret-1234", "abTestId": 5, "abTestGroup": 2,
        "gameSettings": {"trackProgress": true}, "settings": {"coins": 3}, "qualitySetting": 9,
        "attribution": {"refSource": "dev", "refCampaign": "c1"}})"),
                                     "test");
}

// Each test gets its own server and data directory, so recorded requests, players and faults do
// not carry over from one test to the next.
class DevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        GmDevServer::Options o;
        o.dataDir = _dir.File("data");
        o.config = TestConfig();
        // The options are moved into the server and must not be read afterwards.
        _server = std::make_unique<GmDevServer>(std::move(o));
        _server->Start();
        _client = std::make_unique<httplib::SSLClient>("127.0.0.1", _server->Port());
        // The server's certificate is given as the CA, so verification can stay switched on and
        // still accept this one server.
        _client->set_ca_cert_path(_server->CertificatePath().c_str());
        _client->enable_server_certificate_verification(true);
    }

    httplib::Result Post(const std::string& endpoint, const std::string& body) {
        // The result is empty when the exchange itself fails, which is why callers assert it
        // before they read a status or body.
        return _client->Post(("/tracker/" + endpoint).c_str(), body, "application/x-www-form-urlencoded");
    }
    static std::string Envelope(const std::string& secret = "test-secret-1234", const std::string& game = "77",
                                const std::string& version = "1.2") {
        return "clientApiVersion=" + version + "&secretKey=" + secret + "&gameId=" + game;
    }

    // The directory is declared first so that it is destroyed last, after the client and the
    // server that keeps its files there.
    TestSupport::TempDir _dir;
    std::unique_ptr<GmDevServer> _server;
    std::unique_ptr<httplib::SSLClient> _client;
};

TEST(DevServerForm, ParsesFieldsInOrderAndRejectsBrokenEscapes) {
    // Four fields come out of this text: "+" turns into a space and "%21" into "!", so "x+y%21"
    // reads "x y!". A name with an empty value and a name with no "=" both count as fields.
    auto f = GmDevServer::ParseForm("b=2&a=x+y%21&empty=&flag");
    ASSERT_TRUE(f);
    ASSERT_EQ(f->size(), 4u);
    EXPECT_EQ((*f)[0], (std::pair<std::string, std::string>{"b", "2"}));
    EXPECT_EQ((*f)[1], (std::pair<std::string, std::string>{"a", "x y!"}));
    EXPECT_EQ((*f)[2].second, "");
    EXPECT_EQ((*f)[3].first, "flag");
    // An escape needs two hex digits. One cut short and one with other letters both make the whole
    // form invalid instead of being passed through as text.
    EXPECT_FALSE(GmDevServer::ParseForm("a=%2"));
    EXPECT_FALSE(GmDevServer::ParseForm("a=%zz"));
}

TEST(DevServerConfigTest, BadConfigNamesTheFieldAndNeverTheSecret) {
    struct Case { const char* json; const char* field; };
    // Each row breaks one rule: a missing game id, a game id of zero, a missing secret, an A/B
    // test id without its group, and a bare string where "drop" is expected.
    const Case cases[] = {
        {R"({"secretKey": "k"})", "gameId"},
        {R"({"gameId": 0, "secretKey": "k"})", "gameId"},
        {R"({"gameId": 3})", "secretKey"},
        {R"({"gameId": 3, "secretKey": "hush-hush", "abTestId": 1})", "abTestGroup"},
        {R"({"gameId": 3, "secretKey": "hush-hush", "faults": {"drop": "initialize"}})", "drop"},
    };
    for (const auto& c : cases) {
        try {
            DevServerConfig::FromJson(nlohmann::json::parse(c.json), "cfg.json");
            // Reaching this line means nothing was thrown. ADD_FAILURE records it and lets the
            // remaining rows run.
            ADD_FAILURE() << c.json << " was accepted";
        } catch (const std::runtime_error& e) {
            std::string msg = e.what();
            EXPECT_NE(msg.find("cfg.json"), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.field), std::string::npos) << msg;
            // This check bites in the last two rows, whose JSON holds "hush-hush"; the message has
            // to name the bad field without quoting the secret beside it.
            EXPECT_EQ(msg.find("hush-hush"), std::string::npos) << msg;
        }
    }
}

TEST_F(DevServerTest, InitializeAnswersFromConfigWithAStablePlayerIdPerDevice) {
    // Device A asks twice with device B in between, so an id that merely repeated the last answer
    // would not pass.
    auto r1 = Post("initialize", Envelope() + "&deviceId=dev-A");
    auto r2 = Post("initialize", Envelope() + "&deviceId=dev-B");
    auto r3 = Post("initialize", Envelope() + "&deviceId=dev-A");
    ASSERT_TRUE(r1 && r2 && r3);
    auto a = nlohmann::json::parse(r1->body), b = nlohmann::json::parse(r2->body), c = nlohmann::json::parse(r3->body);
    EXPECT_EQ(a["ServerReturnCode"], 0);
    EXPECT_EQ(a["playerId"], c["playerId"]);
    EXPECT_NE(a["playerId"], b["playerId"]);
    EXPECT_EQ(a["abTestId"], 5);
    EXPECT_EQ(a["abTestGroup"], 2);
    // "gameSettings" and "settings" arrive as strings that contain JSON, so they need a second
    // parse, while "qualitySetting" is a plain number.
    EXPECT_EQ(nlohmann::json::parse(a["gameSettings"].get<std::string>())["trackProgress"], true);
    EXPECT_EQ(nlohmann::json::parse(a["settings"].get<std::string>())["coins"], 3);
    EXPECT_EQ(a["qualitySetting"], 9);
    EXPECT_TRUE(a["serverTime"].is_number_integer());
}

TEST_F(DevServerTest, EnvelopeIsChecked) {
    struct Case { std::string body; int code; };
    // The first three rows spoil one envelope value each. The fourth leaves out the API version,
    // and the fifth has a broken escape, which is answered with the same code as a missing field.
    const Case cases[] = {
        {Envelope("test-secret-1234", "77", "1.1") + "&deviceId=d", kBadClientApiVersion},
        {Envelope("wrong", "77") + "&deviceId=d", kBadSecretKey},
        {Envelope("test-secret-1234", "78") + "&deviceId=d", kBadGameId},
        {"secretKey=test-secret-1234&gameId=77", kMissingField},
        {Envelope() + "&deviceId=%G1", kMissingField},
    };
    for (const auto& c : cases) {
        auto r = Post("initialize", c.body);
        ASSERT_TRUE(r);
        // A rejected envelope is still an HTTP 200; the refusal is carried by ServerReturnCode in
        // the body.
        EXPECT_EQ(r->status, 200);
        EXPECT_EQ(nlohmann::json::parse(r->body)["ServerReturnCode"], c.code) << c.body;
    }
    // An endpoint the server does not know is refused at the HTTP level, even with a valid
    // envelope.
    auto unknown = Post("nope", Envelope());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->status, 404);
}

TEST_F(DevServerTest, RecordsFieldsInOrderWithoutTheSecret) {
    ASSERT_TRUE(Post("updatePlayerProgress", Envelope() + "&playerId=9&level=L001"));
    auto got = _server->Received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].endpoint, "updatePlayerProgress");
    // Three envelope fields plus "playerId" and "level" make five. The name "secretKey" stays in
    // the list, and the check on the database bytes below shows that its value is not kept.
    ASSERT_EQ(got[0].fields.size(), 5u);
    std::vector<std::string> names;
    for (const auto& f : got[0].fields) names.push_back(f.first);
    EXPECT_EQ(names, (std::vector<std::string>{"clientApiVersion", "secretKey", "gameId", "playerId", "level"}));
    EXPECT_TRUE(got[0].secretKeyValid);
    EXPECT_FALSE(got[0].chunked);
    // The server is stopped before its database file is read, so the bytes are examined after it
    // has finished with the file.
    _server->Stop();
    std::ifstream db(_dir.File("data/gm-devserver.sqlite"), std::ios::binary);
    // The whole file is searched as raw bytes, which would find the secret in any table or column
    // that stored it as plain text.
    std::string bytes((std::istreambuf_iterator<char>(db)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find("test-secret-1234"), std::string::npos);
}

TEST_F(DevServerTest, InjectsFaults) {
    // One fault of each kind, each on its own endpoint, so that no fault can hide another.
    Faults f;
    f.status["initialize"] = 500;
    f.returnCode["updatePlayerProgress"] = -1;
    f.malformed.insert("performance");
    f.drop.insert("updateSession");
    _server->SetFaults(f);
    auto s = Post("initialize", Envelope() + "&deviceId=d");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->status, 500);
    auto rc = Post("updatePlayerProgress", Envelope());
    ASSERT_TRUE(rc);
    EXPECT_EQ(nlohmann::json::parse(rc->body)["ServerReturnCode"], -1);
    auto m = Post("performance", Envelope());
    ASSERT_TRUE(m);
    // With exceptions turned off, parse returns a discarded value for invalid JSON, which is what
    // this fault should produce.
    EXPECT_TRUE(nlohmann::json::parse(m->body, nullptr, false).is_discarded());
    auto d = Post("updateSession", Envelope());
    // A dropped request may show up as no result at all or as an unusable reply. The one outcome
    // ruled out is a 200 with a body.
    EXPECT_FALSE(d && d->status == 200 && !d->body.empty());

    Faults first;
    // The count runs down over requests: with 2, the first and second post get 500 and the third
    // gets 200.
    first.failFirst = 2;
    _server->SetFaults(first);
    EXPECT_EQ(Post("updateSessionData", Envelope())->status, 500);
    EXPECT_EQ(Post("updateSessionData", Envelope())->status, 500);
    EXPECT_EQ(Post("updateSessionData", Envelope())->status, 200);
}

// Form escaping for the test's own requests.
std::string Escaped(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned because isalnum is undefined for negative values and the
    // shifts index the hex table. For example "{" is 0x7B, so its halves 7 and 11 give "%7B".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') out += static_cast<char>(c);
        else out += std::string("%") + hex[c >> 4] + hex[c & 15];
    }
    return out;
}

TEST_F(DevServerTest, KeepsWhatTheReportingEndpointsDeliverPerPlayerAndListsIt) {
    const auto init = Post("initialize", Envelope() + "&deviceId=dev-R");
    ASSERT_TRUE(init);
    // The numeric id is turned into text because the record keys below start with it, as in
    // "<id>_100".
    const std::string player = std::to_string(nlohmann::json::parse(init->body)["playerId"].get<long long>());
    // Two records for one player, lasting 30 and 12. The "i" member is JSON packed in a string,
    // hence the escaped quotes, and the first one holds a single impression entry.
    const std::string records =
        R"({"impressionDataList":[{"k":")" + player + R"(_100","d":30,"i":"{\"impressionDataList\":[{\"g\":\"\",\"n\":\"NaN\",\"f\":\"\",\"c\":2,\"r\":0.0}]}"},)"
        R"({"k":")" + player + R"(_130","d":12,"i":"{}"}]})";
    const std::string sessionBody = Envelope() + "&playerId=" + player + "&sessionData=" + Escaped(records);
    auto sent = Post("updateSessionData", sessionBody);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->status, 200);
    // The reply names the keys it received, in the order they were sent. The client can then
    // confirm them by key.
    EXPECT_EQ(nlohmann::json::parse(sent->body)["Keys"], nlohmann::json::parse(R"([")" + player + R"(_100",")" + player + R"(_130"])"));
    ASSERT_TRUE(Post("updateSessionData", sessionBody));  // the same records again: kept once
    // Only the "_100" record is confirmed, so the listing must show the two records in different
    // states.
    ASSERT_TRUE(Post("updateSessionDataSuccess", Envelope() + "&keys=" + player + "_100"));

    // Not a record list: refused, naming the field; a fault's answer keeps nothing either.
    auto bad = Post("updateSessionData", Envelope() + "&playerId=" + player + "&sessionData=" + Escaped("[1]"));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_NE(bad->body.find("sessionData"), std::string::npos);
    Faults failing;
    failing.status["updatePlayerAdvertiserId"] = 503;
    _server->SetFaults(failing);
    EXPECT_EQ(Post("updatePlayerAdvertiserId", Envelope() + "&playerId=" + player + "&advertiserId=lost")->status, 503);
    // An empty set of faults replaces the earlier one. Without it the advertiser id post below
    // would get 503 again and not be stored.
    _server->SetFaults({});

    const std::string p = "&playerId=" + player;
    ASSERT_TRUE(Post("updatePlayerAdvertiserId", Envelope() + p + "&advertiserId=AD-1"));
    ASSERT_TRUE(Post("updatePlayerPushAttributes", Envelope() + p + "&pushToken=tok-9"));
    ASSERT_TRUE(Post("updatePlayerAbTestAttributes", Envelope() + p + "&abTestId=3&abTestGroup=1"));
    ASSERT_TRUE(Post("updatePlayerAppsFlyerAttributes", Envelope() + p + "&conversionData=" + Escaped(R"({"a":1})")));
    ASSERT_TRUE(Post("updateSession", Envelope() + p +
                                          "&duration=21&rewardedWatched=1&interstitialWatched=0&bannerWatched=2"
                                          "&estBannerRevenue=0&estInterstitialRevenue=2&estRewardedRevenue=0"));
    // The envelope check comes first: a wrong secret keeps nothing.
    ASSERT_TRUE(Post("updatePlayerPushAttributes", Envelope("wrong") + p + "&pushToken=intruder"));

    // Through the admin endpoint, and again after a restart of the server (SQLite).
    std::ifstream tokenFile(_server->AdminTokenPath());
    std::string token;
    tokenFile >> token;
    auto listed = _client->Get("/admin/players", httplib::Headers{{"X-Admin-Token", token}});
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->status, 200);
    // The same path without the token header is refused.
    EXPECT_EQ(_client->Get("/admin/players")->status, 403);
    // The restart drops what the server held in memory, so the second listing has to come from the
    // database.
    _server->Stop();
    _server->Start();
    // The same checks run on the reply fetched before the restart and on the list read after it.
    // The second is read from the server object, since the client was built with the port of the
    // first start.
    for (const auto& players : {nlohmann::json::parse(listed->body), _server->Players()}) {
        ASSERT_EQ(players.size(), 1u) << players.dump();
        const auto& q = players[0];
        EXPECT_EQ(q["deviceId"], "dev-R");
        ASSERT_EQ(q["sessionRecords"].size(), 2u);
        EXPECT_EQ(q["sessionRecords"][0]["duration"], 30);
        // Sending the same body twice gives one entry per key with a count of 2, not four entries.
        EXPECT_EQ(q["sessionRecords"][0]["timesReceived"], 2);
        EXPECT_TRUE(q["sessionRecords"][0]["confirmed"].get<bool>());
        EXPECT_FALSE(q["sessionRecords"][1]["confirmed"].get<bool>());
        EXPECT_EQ(q["sessionRecords"][0]["impressions"][0]["n"], "NaN");
        EXPECT_EQ(q["sessionRecords"][0]["impressions"][0]["c"], 2);
        // Exactly one value is expected: the "lost" id, which was answered with a fault, must not
        // appear beside "AD-1".
        ASSERT_EQ(q["advertiserIds"].size(), 1u);
        EXPECT_EQ(q["advertiserIds"][0]["value"], "AD-1");
        // The post with the wrong secret would have added a second token here.
        ASSERT_EQ(q["pushTokens"].size(), 1u);
        EXPECT_EQ(q["pushTokens"][0]["value"], "tok-9");
        // The test id 3 and the group 1 are kept together as one comma-separated value.
        EXPECT_EQ(q["abTests"][0]["value"], "3,1");
        EXPECT_EQ(q["conversionData"][0]["value"], R"({"a":1})");
        // Values of the older session report stay text as they came in the form, while the session
        // records above have numeric durations.
        EXPECT_EQ(q["legacySessions"][0]["duration"], "21");
        EXPECT_EQ(q["legacySessions"][0]["bannerWatched"], "2");
    }
}

TEST_F(DevServerTest, AdminNeedsTheToken) {
    EXPECT_EQ(_client->Get("/admin/received")->status, 403);
    httplib::Headers wrong = {{"X-Admin-Token", "guess"}};
    EXPECT_EQ(_client->Get("/admin/received", wrong)->status, 403);
    std::ifstream tokenFile(_server->AdminTokenPath());
    std::string token;
    tokenFile >> token;
    httplib::Headers right = {{"X-Admin-Token", token}};
    ASSERT_TRUE(Post("updateSession", Envelope()));
    auto list = _client->Get("/admin/received", right);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->status, 200);
    // The list holds just the one tracker post; the refused admin requests before it are not
    // counted.
    EXPECT_EQ(nlohmann::json::parse(list->body).size(), 1u);
    auto put = _client->Put("/admin/faults", right, R"({"failFirst": 1})", "application/json");
    ASSERT_TRUE(put);
    EXPECT_EQ(put->status, 200);
    EXPECT_EQ(_server->GetFaults().failFirst, 1);
    auto bad = _client->Put("/admin/faults", right, R"({"latencyMs": "slow"})", "application/json");
    // A latency that is not a number is rejected as a bad request.
    EXPECT_EQ(bad->status, 400);
}

TEST_F(DevServerTest, UntrustedClientIsRefusedByItsOwnVerification) {
    httplib::SSLClient strict("127.0.0.1", _server->Port());
    // This client checks against the system's CA bundle instead of the server's own certificate,
    // so the handshake fails and no HTTP reply exists.
    strict.set_ca_cert_path("/etc/ssl/certs/ca-certificates.crt");
    strict.enable_server_certificate_verification(true);
    auto r = strict.Post("/tracker/initialize", Envelope(), "application/x-www-form-urlencoded");
    EXPECT_FALSE(r);
}

}  // namespace
}  // namespace DevServer

namespace DevServer {
namespace {

TEST_F(DevServerTest, BytesThatAreNotUtf8AreAnsweredStoredAndListed) {
    // "%FF%FE" decodes to two bytes that are no UTF-8; the raw 0xC3 is a cut-off sequence.
    auto r = Post("initialize", Envelope() + "&deviceId=dev%FF%FEice&note=caf\xC3");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
    EXPECT_EQ(nlohmann::json::parse(r->body)["ServerReturnCode"], 0);
    // The same device gets the same player again.
    auto again = Post("initialize", Envelope() + "&deviceId=dev%FF%FEice");
    ASSERT_TRUE(again);
    EXPECT_EQ(nlohmann::json::parse(again->body)["playerId"], nlohmann::json::parse(r->body)["playerId"]);

    std::ifstream tokenFile(_server->AdminTokenPath());
    std::string token;
    tokenFile >> token;
    auto list = _client->Get("/admin/received", {{"X-Admin-Token", token}});
    ASSERT_TRUE(list);
    ASSERT_EQ(list->status, 200);
    const auto got = nlohmann::json::parse(list->body);
    // Both requests are listed, the oldest first, so got[0] is the one with the extra "note"
    // field.
    ASSERT_EQ(got.size(), 2u);
    std::string device, note;
    for (const auto& f : got[0]["fields"]) {
        // Each field is listed as a pair of name and value, not as an object member, which keeps
        // order and repeated names.
        if (f[0] == "deviceId") device = f[1];
        if (f[0] == "note") note = f[1];
    }
    EXPECT_EQ(device, "dev\xEF\xBF\xBD\xEF\xBF\xBDice");  // each stray byte as U+FFFD
    EXPECT_EQ(note, "caf\xEF\xBF\xBD");
}

TEST(DevServerTokenTest, TheAdminTokenFileIsANewPrivateFileEveryStart) {
    TestSupport::TempDir dir;
    const std::string data = dir.File("data");
    // The data folder is made in advance so that a token file can be planted there before the
    // server starts.
    std::filesystem::create_directories(data);
    // Left from before: a token file anyone may read, and in another folder a link in its place.
    const std::string token = data + "/admin-token";
    std::ofstream(token) << "old";
    ::chmod(token.c_str(), 0644);
    // With a mask of zero the process removes no permission bits, so the 0600 seen below has to
    // come from the server itself.
    const mode_t oldMask = ::umask(0);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "stale world-readable file" : "a link in its place");
        // Round 0 starts over the stale file. Round 1 swaps the token for a symbolic link to this
        // path, so a server that wrote through the link would change the target.
        const std::string target = dir.File("elsewhere");
        if (round == 1) {
            std::ofstream(target) << "not yours";
            std::filesystem::remove(token);
            std::filesystem::create_symlink(target, token);
        }
        GmDevServer::Options o;
        o.dataDir = data;
        o.config = TestConfig();
        GmDevServer server(std::move(o));
        server.Start();
        struct stat st {};
        // lstat describes the entry itself and does not follow links, so a link still in place
        // would fail the regular-file check below.
        ASSERT_EQ(::lstat(token.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        std::ifstream in(token);
        std::string text;
        in >> text;
        // The planted text "old" has three characters, so a length of 32 also shows that the
        // content was replaced.
        EXPECT_EQ(text.size(), 32u);
        if (round == 1) {
            std::ifstream other(target);
            std::string kept;
            other >> kept;
            // Extraction stops at the space, so the untouched text "not yours" reads back as
            // "not".
            EXPECT_EQ(kept, "not");
        }
        // The server is stopped before the next round opens another one on the same data folder.
        server.Stop();
    }
    ::umask(oldMask);
}

}  // namespace
}  // namespace DevServer
