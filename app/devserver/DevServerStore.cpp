#include "app/devserver/DevServerStore.h"

#include <sqlite3.h>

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

std::string Lookup(const FormFields& fields, const std::string& name) {
    for (const auto& [k, v] : fields)
        if (k == name) return v;
    return {};
}

bool HasField(const FormFields& fields, const std::string& name) {
    for (const auto& [k, v] : fields)
        if (k == name) return true;
    return false;
}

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

std::vector<PlayerDevice> DevServerStore::Players() {
    std::lock_guard lock(_mutex);
    Statement select(_db, "SELECT device_id, player_id FROM players ORDER BY player_id");
    std::vector<PlayerDevice> out;
    while (select.Step()) out.push_back({select.Text(0), select.Int(1)});
    return out;
}

std::int64_t DevServerStore::Record(const ReceivedRequest& request) {
    std::lock_guard lock(_mutex);
    Statement insert(_db, "INSERT INTO requests (endpoint, body) VALUES (?1, ?2)");
    insert.Bind(1, request.endpoint);
    insert.Bind(2, request.ToJson().dump());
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

void DevServerStore::ClearReceived() {
    std::lock_guard lock(_mutex);
    Exec("DELETE FROM requests");
}

}  // namespace DevServer
