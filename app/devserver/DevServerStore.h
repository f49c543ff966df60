// The local GM service's storage, in SQLite: players by device id, every request received, and
// what the reporting endpoints delivered per player (session records with their impressions,
// legacy session reports, attributes, advertiser ids).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

struct sqlite3;

namespace DevServer {

using FormFields = std::vector<std::pair<std::string, std::string>>;

struct ReceivedRequest {
    std::int64_t seq = 0;
    std::string endpoint;
    FormFields fields;          // in the order received; the secret key's value is never kept
    bool secretKeyValid = false;
    bool chunked = false;       // the body came with Transfer-Encoding: chunked
    std::string expect;         // the Expect header, empty when none
    std::string contentType;
    int httpStatus = 0;         // what the server answered
    int returnCode = 0;         // the "ServerReturnCode" answered (0 when no JSON was answered)
    std::int64_t receivedAtMs = 0;

    nlohmann::json ToJson() const;
};

// One session record of "updateSessionData" ("k", "d", "i"); the same record sent again is kept
// once. `confirmed` once "updateSessionDataSuccess" named its key.
struct SessionRecord {
    std::int64_t playerId = 0;
    std::string key;
    std::int64_t duration = 0;
    std::string impressions;  // the record's impression container text
    bool confirmed = false;
    int timesReceived = 0;
    std::int64_t firstSeq = 0;  // the request that first brought it
};

class DevServerStore {
public:
    explicit DevServerStore(const std::string& path);  // throws std::runtime_error on failure
    ~DevServerStore();
    DevServerStore(const DevServerStore&) = delete;
    DevServerStore& operator=(const DevServerStore&) = delete;

    // The player id of a device: made on its first initialization, the same ever after.
    std::int64_t PlayerIdFor(const std::string& deviceId);
    std::int64_t Record(const ReceivedRequest& request);  // returns its sequence number
    std::vector<ReceivedRequest> Received(std::int64_t afterSeq = 0);
    void ClearReceived();

    // What the reporting endpoints delivered. `seq` is the request's sequence number.
    void AddSessionRecord(const SessionRecord& record, std::int64_t seq);
    void ConfirmSessionKeys(const std::vector<std::string>& keys);
    // A fact about a player: kind is "legacySession" (value: the report as JSON text),
    // "advertiserId", "conversionData", "pushToken" or "abTest" (value: "id,group").
    void AddPlayerFact(std::int64_t playerId, const std::string& kind, const std::string& value, std::int64_t seq);
    std::vector<SessionRecord> SessionRecords();
    // Every player with device id, session records (impressions read out of their text), legacy
    // session reports and facts, as the admin listing shows it.
    nlohmann::json Players();

private:
    void Exec(const char* sql);
    sqlite3* _db = nullptr;
    std::mutex _mutex;
};

}  // namespace DevServer
