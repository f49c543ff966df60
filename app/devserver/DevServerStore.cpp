#include "app/devserver/DevServerStore.h"

#include <sqlite3.h>

#include <map>
#include <stdexcept>

namespace DevServer {
namespace {

class Statement {
public:
    Statement(sqlite3* db, const char* sql) : _db(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(std::string("gm-devserver store: ") + sqlite3_errmsg(db));
    }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int i, const std::string& v) { sqlite3_bind_text(_stmt, i, v.c_str(), static_cast<int>(v.size()), SQLITE_TRANSIENT); }
    void Bind(int i, std::int64_t v) { sqlite3_bind_int64(_stmt, i, v); }
    bool Step() {
        int rc = sqlite3_step(_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw std::runtime_error(std::string("gm-devserver store: ") + sqlite3_errmsg(_db));
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(_stmt, col); }
    std::string Text(int col) {
        auto* t = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
        return t ? std::string(t, static_cast<std::size_t>(sqlite3_column_bytes(_stmt, col))) : std::string();
    }

private:
    sqlite3* _db;
    sqlite3_stmt* _stmt = nullptr;
};

}  // namespace

nlohmann::json ReceivedRequest::ToJson() const {
    nlohmann::json f = nlohmann::json::array();
    for (const auto& [k, v] : fields) f.push_back({k, v});
    return {{"seq", seq},
            {"endpoint", endpoint},
            {"fields", f},
            {"secretKeyValid", secretKeyValid},
            {"chunked", chunked},
            {"expect", expect},
            {"contentType", contentType},
            {"httpStatus", httpStatus},
            {"returnCode", returnCode},
            {"receivedAtMs", receivedAtMs}};
}

DevServerStore::DevServerStore(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = _db ? sqlite3_errmsg(_db) : "out of memory";
        sqlite3_close(_db);
        throw std::runtime_error("gm-devserver: cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(_db, 2000);
    Exec("CREATE TABLE IF NOT EXISTS players (device_id TEXT PRIMARY KEY, player_id INTEGER NOT NULL)");
    Exec("CREATE TABLE IF NOT EXISTS requests (seq INTEGER PRIMARY KEY AUTOINCREMENT, endpoint TEXT NOT NULL,"
         " body TEXT NOT NULL)");
    Exec("CREATE TABLE IF NOT EXISTS session_records (player_id INTEGER NOT NULL, record_key TEXT NOT NULL,"
         " duration INTEGER NOT NULL, impressions TEXT NOT NULL, confirmed INTEGER NOT NULL DEFAULT 0,"
         " times_received INTEGER NOT NULL DEFAULT 1, first_seq INTEGER NOT NULL,"
         " UNIQUE (player_id, record_key, duration, impressions))");
    Exec("CREATE TABLE IF NOT EXISTS player_facts (seq INTEGER NOT NULL, player_id INTEGER NOT NULL,"
         " kind TEXT NOT NULL, value TEXT NOT NULL)");
}

DevServerStore::~DevServerStore() { sqlite3_close(_db); }

void DevServerStore::Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error("gm-devserver store: " + msg);
    }
}

std::int64_t DevServerStore::PlayerIdFor(const std::string& deviceId) {
    std::lock_guard lock(_mutex);
    {
        Statement find(_db, "SELECT player_id FROM players WHERE device_id = ?1");
        find.Bind(1, deviceId);
        if (find.Step()) return find.Int(0);
    }
    std::int64_t next = 100001;
    {
        Statement max(_db, "SELECT COALESCE(MAX(player_id), 100000) + 1 FROM players");
        if (max.Step()) next = max.Int(0);
    }
    Statement insert(_db, "INSERT INTO players (device_id, player_id) VALUES (?1, ?2)");
    insert.Bind(1, deviceId);
    insert.Bind(2, next);
    insert.Step();
    return next;
}

std::int64_t DevServerStore::Record(const ReceivedRequest& request) {
    std::lock_guard lock(_mutex);
    Statement insert(_db, "INSERT INTO requests (endpoint, body) VALUES (?1, ?2)");
    insert.Bind(1, request.endpoint);
    // Form values are the client's bytes; those that are not UTF-8 are kept as U+FFFD, so the
    // record (and the listing made from it) is always valid JSON.
    insert.Bind(2, request.ToJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    insert.Step();
    return sqlite3_last_insert_rowid(_db);
}

std::vector<ReceivedRequest> DevServerStore::Received(std::int64_t afterSeq) {
    std::lock_guard lock(_mutex);
    Statement select(_db, "SELECT seq, body FROM requests WHERE seq > ?1 ORDER BY seq");
    select.Bind(1, afterSeq);
    std::vector<ReceivedRequest> out;
    while (select.Step()) {
        auto j = nlohmann::json::parse(select.Text(1));
        ReceivedRequest r;
        r.seq = select.Int(0);
        r.endpoint = j.value("endpoint", "");
        for (const auto& pair : j["fields"]) r.fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        r.secretKeyValid = j.value("secretKeyValid", false);
        r.chunked = j.value("chunked", false);
        r.expect = j.value("expect", "");
        r.contentType = j.value("contentType", "");
        r.httpStatus = j.value("httpStatus", 0);
        r.returnCode = j.value("returnCode", 0);
        r.receivedAtMs = j.value("receivedAtMs", std::int64_t{0});
        out.push_back(std::move(r));
    }
    return out;
}

void DevServerStore::AddSessionRecord(const SessionRecord& record, std::int64_t seq) {
    std::lock_guard lock(_mutex);
    Statement insert(_db,
                     "INSERT INTO session_records (player_id, record_key, duration, impressions, first_seq)"
                     " VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (player_id, record_key, duration, impressions)"
                     " DO UPDATE SET times_received = times_received + 1");
    insert.Bind(1, record.playerId);
    insert.Bind(2, record.key);
    insert.Bind(3, record.duration);
    insert.Bind(4, record.impressions);
    insert.Bind(5, seq);
    insert.Step();
}

void DevServerStore::ConfirmSessionKeys(const std::vector<std::string>& keys) {
    std::lock_guard lock(_mutex);
    for (const auto& key : keys) {
        Statement update(_db, "UPDATE session_records SET confirmed = 1 WHERE record_key = ?1");
        update.Bind(1, key);
        update.Step();
    }
}

void DevServerStore::AddPlayerFact(std::int64_t playerId, const std::string& kind, const std::string& value,
                                   std::int64_t seq) {
    std::lock_guard lock(_mutex);
    Statement insert(_db, "INSERT INTO player_facts (seq, player_id, kind, value) VALUES (?1, ?2, ?3, ?4)");
    insert.Bind(1, seq);
    insert.Bind(2, playerId);
    insert.Bind(3, kind);
    insert.Bind(4, value);
    insert.Step();
}

std::vector<SessionRecord> DevServerStore::SessionRecords() {
    std::lock_guard lock(_mutex);
    Statement select(_db,
                     "SELECT player_id, record_key, duration, impressions, confirmed, times_received, first_seq"
                     " FROM session_records ORDER BY first_seq, rowid");
    std::vector<SessionRecord> out;
    while (select.Step()) {
        SessionRecord r;
        r.playerId = select.Int(0);
        r.key = select.Text(1);
        r.duration = select.Int(2);
        r.impressions = select.Text(3);
        r.confirmed = select.Int(4) != 0;
        r.timesReceived = static_cast<int>(select.Int(5));
        r.firstSeq = select.Int(6);
        out.push_back(std::move(r));
    }
    return out;
}

nlohmann::json DevServerStore::Players() {
    std::map<std::int64_t, nlohmann::json> players;
    auto player = [&](std::int64_t id) -> nlohmann::json& {
        auto& p = players[id];
        if (p.is_null())
            p = {{"playerId", id}, {"deviceId", nullptr}, {"sessionRecords", nlohmann::json::array()},
                 {"legacySessions", nlohmann::json::array()}, {"advertiserIds", nlohmann::json::array()},
                 {"conversionData", nlohmann::json::array()}, {"pushTokens", nlohmann::json::array()},
                 {"abTests", nlohmann::json::array()}};
        return p;
    };
    for (const auto& r : SessionRecords()) {
        // The impressions as the client wrote them; text that is not a container is shown as is.
        nlohmann::json impressions = nlohmann::json::array();
        try {
            auto container = nlohmann::json::parse(r.impressions);
            if (container.is_object() && container.contains("impressionDataList") &&
                container["impressionDataList"].is_array())
                impressions = container["impressionDataList"];
        } catch (const nlohmann::json::exception&) {
            impressions = r.impressions;
        }
        player(r.playerId)["sessionRecords"].push_back({{"key", r.key},
                                                       {"duration", r.duration},
                                                       {"impressions", impressions},
                                                       {"confirmed", r.confirmed},
                                                       {"timesReceived", r.timesReceived},
                                                       {"firstSeq", r.firstSeq}});
    }
    std::lock_guard lock(_mutex);
    {
        Statement select(_db, "SELECT device_id, player_id FROM players ORDER BY player_id");
        while (select.Step()) player(select.Int(1))["deviceId"] = select.Text(0);
    }
    Statement facts(_db, "SELECT seq, player_id, kind, value FROM player_facts ORDER BY seq, rowid");
    while (facts.Step()) {
        const std::string kind = facts.Text(2);
        const std::string value = facts.Text(3);
        nlohmann::json entry = {{"seq", facts.Int(0)}, {"value", value}};
        nlohmann::json& p = player(facts.Int(1));
        if (kind == "legacySession") {
            nlohmann::json report = nlohmann::json::parse(value, nullptr, false);
            if (!report.is_object()) report = {{"text", value}};
            report["seq"] = facts.Int(0);
            p["legacySessions"].push_back(report);
        } else if (kind == "advertiserId") {
            p["advertiserIds"].push_back(entry);
        } else if (kind == "conversionData") {
            p["conversionData"].push_back(entry);
        } else if (kind == "pushToken") {
            p["pushTokens"].push_back(entry);
        } else if (kind == "abTest") {
            p["abTests"].push_back(entry);
        }
    }
    nlohmann::json list = nlohmann::json::array();
    for (auto& [id, p] : players) list.push_back(std::move(p));
    return list;
}

void DevServerStore::ClearReceived() {
    std::lock_guard lock(_mutex);
    Exec("DELETE FROM requests");
}

}  // namespace DevServer
