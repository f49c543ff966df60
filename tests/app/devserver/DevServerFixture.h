// A gm-devserver on a free loopback port with a test configuration, and a client that trusts it.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/devserver/GmDevServer.h"
#include "tests/support/TempDir.h"

namespace DevServer {

// The secret, game id and settings here are the values the tests compare replies with. The second
// argument is the source name that config errors quote.
inline DevServerConfig TestConfig() {
    return DevServerConfig::FromJson(nlohmann::json::parse(R"({
        "gameId": 77, "secretKey": "test-secret-1234", "abTestId": 5, "abTestGroup": 2,
        "gameSettings": {"trackProgress": true}, "settings": {"coins": 3}, "qualitySetting": 9,
        "attribution": {"refSource": "dev", "refCampaign": "c1"}})"),
                                     "test");
}

class DevServerTest : public ::testing::Test {
protected:
    // The server must be started before the client is built, because the port and the certificate
    // path are both read from the running server.
    void SetUp() override {
        GmDevServer::Options o;
        o.dataDir = _dir.File("data");
        o.config = TestConfig();
        _server = std::make_unique<GmDevServer>(std::move(o));
        _server->Start();
        _client = std::make_unique<httplib::SSLClient>("127.0.0.1", _server->Port());
        _client->set_ca_cert_path(_server->CertificatePath().c_str());
        _client->enable_server_certificate_verification(true);
    }

    httplib::Result Post(const std::string& endpoint, const std::string& body) {
        return _client->Post(("/tracker/" + endpoint).c_str(), body, "application/x-www-form-urlencoded");
    }
    // The defaults match TestConfig, so a plain Envelope() passes the server's checks and a test
    // overrides just the part it wants wrong. The values go in without form escaping.
    static std::string Envelope(const std::string& secret = "test-secret-1234", const std::string& game = "77",
                                const std::string& version = "1.2") {
        return "clientApiVersion=" + version + "&secretKey=" + secret + "&gameId=" + game;
    }

    // Extraction stops at whitespace, so a trailing newline is not part of the token. If the file
    // cannot be opened the result is empty.
    std::string AdminToken() const {
        std::ifstream file(_server->AdminTokenPath());
        std::string token;
        file >> token;
        return token;
    }
    // GET with the admin token; the parsed reply, or null when the status is not 200.
    nlohmann::json AdminGet(const std::string& path) {
        // The token is read from disk for each request, so a token written by a later start is
        // picked up.
        auto r = _client->Get(path.c_str(), {{"X-Admin-Token", AdminToken()}});
        EXPECT_TRUE(r) << path;
        if (!r) return nullptr;
        EXPECT_EQ(r->status, 200) << path << ": " << r->body;
        return r->status == 200 ? nlohmann::json::parse(r->body) : nlohmann::json(nullptr);
    }

    // Members are destroyed in reverse order: the client first, then the server, and last the
    // directory that holds the server's data.
    TestSupport::TempDir _dir;
    std::unique_ptr<GmDevServer> _server;
    std::unique_ptr<httplib::SSLClient> _client;
};

}  // namespace DevServer
