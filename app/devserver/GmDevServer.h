// GmDevServer: a local implementation of the GM web service over HTTPS on 127.0.0.1.
//
// It serves every GM endpoint under "/tracker/", checks the request envelope ("clientApiVersion",
// "secretKey", "gameId"), answers "initialize" from its configuration (a player id that stays the
// same per "deviceId", the A/B assignment, the game settings, the server time, the remote settings
// and the quality setting), records every request it receives (the secret key's value is never
// kept) and injects the faults it is told to: latency, an HTTP status per endpoint, a malformed
// body, a dropped connection, failing the next N calls.
//
// Admin endpoints (loopback only, and only with the header "X-Admin-Token" holding the token the
// server writes to <data-dir>/admin-token): GET /admin/received[?after=SEQ], DELETE /admin/received,
// GET and PUT /admin/faults, GET /admin/players (what the reporting endpoints delivered per player:
// session records with their impressions and confirmation, legacy session reports, advertiser
// ids, conversion data, push tokens, A/B-test attributes). Only requests answered as accepted
// are kept there; a session record sent again is kept once and counted.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/devserver/DevServerConfig.h"
#include "app/devserver/DevServerStore.h"

namespace httplib {
class SSLServer;
struct Request;
struct Response;
}  // namespace httplib

namespace DevServer {

// Return codes of the envelope check.
enum EnvelopeCode : int {
    kOk = 0,
    kBadClientApiVersion = 10,
    kBadSecretKey = 11,
    kBadGameId = 12,
    kMissingField = 13,
};

class GmDevServer {
public:
    struct Options {
        std::string dataDir;   // certificate, key, admin token and the SQLite store live here
        DevServerConfig config;
        int port = 0;          // 0 picks a free port
    };

    explicit GmDevServer(Options options);
    ~GmDevServer();
    GmDevServer(const GmDevServer&) = delete;
    GmDevServer& operator=(const GmDevServer&) = delete;

    // Makes the certificate when missing, binds 127.0.0.1 and serves on a thread of its own.
    // Returns the port. Throws std::runtime_error when it cannot.
    int Start();
    void Stop();

    int Port() const { return _port; }
    std::string BaseUrl() const;          // https://127.0.0.1:PORT/tracker
    std::string CertificatePath() const;  // PEM, to be trusted by clients as an extra CA
    std::string AdminTokenPath() const;
    std::string AdminToken() const { return _adminToken; }

    void SetFaults(const Faults& faults);
    Faults GetFaults() const;
    std::vector<ReceivedRequest> Received(std::int64_t afterSeq = 0) { return _store->Received(afterSeq); }
    std::vector<SessionRecord> SessionRecords() { return _store->SessionRecords(); }
    nlohmann::json Players() { return _store->Players(); }

    // Splits a URL-encoded form body into its fields in order. Nullopt when an escape is broken.
    static std::optional<FormFields> ParseForm(const std::string& body);
    // Writes a self-signed certificate for 127.0.0.1 and localhost with the openssl tool, unless
    // one is already there.
    static void EnsureCertificate(const std::string& dataDir);

private:
    void HandleTracker(const httplib::Request& req, httplib::Response& res);
    void HandleAdmin(const httplib::Request& req, httplib::Response& res);
    bool AdminAllowed(const httplib::Request& req) const;
    nlohmann::json Answer(const std::string& endpoint, const FormFields& fields, int& code, int& status);
    void Deliver(const std::string& endpoint, const FormFields& fields, std::int64_t seq);
    static std::optional<std::vector<SessionRecord>> SessionRecordsOf(const FormFields& fields, std::string& error);

    Options _options;
    std::unique_ptr<DevServerStore> _store;
    std::unique_ptr<httplib::SSLServer> _server;
    std::thread _thread;
    int _port = 0;
    std::string _adminToken;
    mutable std::mutex _faultsMutex;
    Faults _faults;
};

}  // namespace DevServer
