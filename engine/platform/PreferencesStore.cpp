/*
 * Keeps typed key/value preferences in memory and mirrors changes to a SQLite file. Reads are
 * answered from the _values map, which is filled when the file opens; Put, Delete and DeleteAll
 * change the map first and then the file, so the values stay usable for the session when the file
 * fails. Opening goes through OpenLocked, which tries the file for writing, then read-only, and
 * moves a damaged one aside to start afresh. The mutex is not recursive: it is taken once per
 * call, and helpers such as OpenLocked, EnsureOpen and Step expect it to be held.
 */
#include "engine/platform/PreferencesStore.h"

#include <sqlite3.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "engine/platform/Log.h"

namespace fs = std::filesystem;

namespace Engine {

namespace {

// These numbers are stored in the kind column, so changing them would make existing files load
// wrongly.
enum Kind : int { kInt = 0, kFloat = 1, kString = 2 };

// Errors that mean the file itself is damaged (as opposed to busy, locked by someone else, or
// out of reach for lack of permission: those are no reason to move the player's data aside).
bool IsBrokenFileError(int code) {
    // Extended result codes keep the primary code in the low byte: SQLITE_IOERR_READ is 266, and
    // 266 & 0xff is 10, SQLITE_IOERR.
    int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_IOERR ||
           primary == SQLITE_FORMAT;
}

// Errors that mean the file can be read but not written (read-only file or folder).
bool IsNotWritableError(int code) {
    int primary = code & 0xff;
    return primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// A file: URI naming `path`, with the characters a URI gives a meaning escaped.
std::string FileUri(const std::string& path, const char* query) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file:";
    for (unsigned char c : path) {
        if (c == '%' || c == '?' || c == '#' || c <= ' ' || c >= 0x7f) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "?" + query;
}

class Statement {
public:
    Statement(sqlite3* db, const char* sql) { _rc = sqlite3_prepare_v2(db, sql, -1, &_stmt, nullptr); }
    ~Statement() { sqlite3_finalize(_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return _rc == SQLITE_OK; }
    int Code() const { return _rc; }
    sqlite3_stmt* Get() const { return _stmt; }

private:
    sqlite3_stmt* _stmt = nullptr;
    int _rc;
};

std::string Timestamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

}  // namespace

PreferencesStore& PreferencesStore::Main() {
    static PreferencesStore store;
    return store;
}

std::string PreferencesStore::DefaultDirectory() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // An XDG_DATA_HOME that is set but empty counts as unset, as does HOME; with neither, the
    // working directory is used.
    if (xdg && *xdg) return (fs::path(xdg) / "tumblewick").string() + "/";
    const char* home = std::getenv("HOME");
    if (home && *home) return (fs::path(home) / ".local" / "share" / "tumblewick").string() + "/";
    return "./";
}

PreferencesStore::PreferencesStore() = default;

PreferencesStore::~PreferencesStore() {
    std::lock_guard<std::mutex> lock(_mutex);
    CloseLocked();
}

bool PreferencesStore::Open(const std::string& dir) {
    std::string folder = dir.empty() ? DefaultDirectory() : dir;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) Log::Error("PreferencesStore: cannot create the folder " + folder + ": " + ec.message());
    return OpenFile((fs::path(folder) / kFileName).string());
}

bool PreferencesStore::OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(_mutex);
    CloseLocked();
    return OpenLocked(path);
}

void PreferencesStore::Close() {
    std::lock_guard<std::mutex> lock(_mutex);
    CloseLocked();
    // Closed on purpose: no lazy opening of the default folder behind the caller's back.
    _opened = true;
}

bool PreferencesStore::IsOpen() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _db != nullptr;
}

std::string PreferencesStore::Path() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _db ? _path : std::string();
}

std::string PreferencesStore::LastBrokenFile() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _broken;
}

bool PreferencesStore::ReadOnly() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _db && _readOnly;
}

std::uint64_t PreferencesStore::WriteCount() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _writes;
}

// Returns the store to its unopened state. The cached statements belong to the connection and are
// finalized before it is closed. _broken is kept, so LastBrokenFile still answers until the next
// OpenLocked.
void PreferencesStore::CloseLocked() {
    for (auto*& st : _statements) {
        sqlite3_finalize(st);
        st = nullptr;
    }
    if (_db) sqlite3_close_v2(_db);
    _db = nullptr;
    _opened = false;
    _path.clear();
    _readOnly = false;
    _values.clear();
    _writes = 0;
}

void PreferencesStore::EnsureOpen() {
    // _opened means an open was tried, not that it worked: after a failure _db is null and the
    // store stays in memory instead of retrying on each access.
    if (_opened) return;
    std::string folder = DefaultDirectory();
    std::error_code ec;
    fs::create_directories(folder, ec);
    OpenLocked((fs::path(folder) / kFileName).string());
}

namespace {

// Opens the file at `path` into `db` (also on failure, when SQLite made a handle); the SQLite
// result. Read-only: "mode=ro" first; a database in write-ahead mode whose side files can
// neither be found nor made (a read-only folder) opens only as immutable, which is enough to
// load it.
int OpenConnection(const std::string& path, bool readOnly, sqlite3*& db) {
    db = nullptr;
    if (!readOnly) return sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    int rc = sqlite3_open_v2(FileUri(path, "mode=ro").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        // SQLite opens files lazily, so a successful open proves little; reading the schema forces
        // it to touch the database and shows whether the write-ahead side files can be used.
        Statement probe(db, "SELECT count(*) FROM sqlite_schema");
        if (!probe.Ok() || sqlite3_step(probe.Get()) != SQLITE_ROW) rc = probe.Ok() ? sqlite3_errcode(db) : probe.Code();
    }
    if (rc != SQLITE_OK && IsNotWritableError(rc)) {
        sqlite3_close_v2(db);
        db = nullptr;
        // immutable=1 tells SQLite that the file will not change, so it needs neither locks nor
        // side files.
        rc = sqlite3_open_v2(FileUri(path, "immutable=1").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    }
    return rc;
}

// One row of the prefs table into `values`; a row without a key or of an unknown kind is
// reported and left out.
template <typename Values>
void ReadEntry(sqlite3_stmt* s, const std::string& path, Values& values) {
    // The table says NOT NULL, but a file written by another program need not have it so.
    const unsigned char* keyText = sqlite3_column_text(s, 0);
    if (!keyText) {
        Log::Warning("PreferencesStore: " + path + " holds an entry without a key; ignored");
        return;
    }
    std::string key(reinterpret_cast<const char*>(keyText), static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
    // A kind not stored as an integer becomes -1 and lands in the default case, instead of being
    // converted by SQLite to 0, which would read as kInt.
    const int kind = sqlite3_column_type(s, 1) == SQLITE_INTEGER ? sqlite3_column_int(s, 1) : -1;
    switch (kind) {
        case kInt: values[key] = static_cast<std::int32_t>(sqlite3_column_int(s, 2)); break;
        case kFloat: values[key] = static_cast<float>(sqlite3_column_double(s, 2)); break;
        case kString: {
            // The text is fetched before its length: sqlite3_column_text may convert the value,
            // and the byte count must describe the converted form. Using the count keeps embedded
            // zero bytes.
            const unsigned char* text = sqlite3_column_text(s, 2);
            int n = sqlite3_column_bytes(s, 2);
            values[key] = std::string(text ? reinterpret_cast<const char*>(text) : "", static_cast<std::size_t>(n));
            break;
        }
        default: Log::Warning("PreferencesStore: entry \"" + key + "\" has an unknown kind; ignored"); break;
    }
}

}  // namespace

// Opens, checks and loads one file, and sets _db and _values only on success. On failure the
// connection is closed and error begins with "broken: " or "read-only: " or neither; OpenLocked
// picks its next step by comparing that prefix, so the wording is part of the contract.
bool PreferencesStore::TryOpen(const std::string& path, std::string& error, bool readOnly) {
    sqlite3* db = nullptr;
    int rc = OpenConnection(path, readOnly, db);
    // Closes what was opened and says why: damaged ("broken: "), or readable but not writable
    // ("read-only: "), or neither. True when damaged.
    auto fail = [&](int code, const std::string& what) {
        error = what + " (" + sqlite3_errstr(code) + ")";
        // A Statement in the caller may still be alive here. sqlite3_close_v2 allows that and
        // frees the connection once the last statement is finalized, where sqlite3_close would
        // refuse.
        if (db) sqlite3_close_v2(db);
        if (IsBrokenFileError(code)) return true;
        if (!readOnly && IsNotWritableError(code)) error = "read-only: " + error;
        return false;
    };
    if (rc != SQLITE_OK) {
        if (fail(rc, "cannot open")) error = "broken: " + error;
        return false;
    }
    // Asked to open a write-protected file for writing, SQLite may succeed with a read-only
    // connection, so success alone does not show that values can be saved.
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close_v2(db);
        error = "read-only: the file can't be written";
        return false;
    }
    sqlite3_busy_timeout(db, 2000);
    sqlite3_extended_result_codes(db, 1);
    // Read-only first: a file that is not a database, or a damaged one, fails here untouched.
    {
        Statement check(db, "PRAGMA quick_check");
        if (!check.Ok()) {
            std::string msg = sqlite3_errmsg(db);
            if (fail(check.Code(), msg)) error = "broken: " + error;
            return false;
        }
        int step = sqlite3_step(check.Get());
        // quick_check answers with the single row "ok" for a sound database and with descriptions
        // of the problems otherwise.
        std::string verdict = step == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check.Get(), 0)) : "";
        if (verdict != "ok") {
            error = "broken: integrity check failed: " + (verdict.empty() ? std::string(sqlite3_errmsg(db)) : verdict);
            sqlite3_close_v2(db);
            return false;
        }
    }
    // Only now is the file changed (journal mode, table).
    const char* setup[] = {
        "PRAGMA journal_mode=WAL",
        "PRAGMA synchronous=NORMAL",
        "CREATE TABLE IF NOT EXISTS prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
    };
    for (const char* sql : setup) {
        if (readOnly) break;
        rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            std::string msg = sqlite3_errmsg(db);
            if (fail(rc, msg)) error = "broken: " + error;
            return false;
        }
    }
    // Rows gather in a local map, so a read that fails halfway does not leave part of the file in
    // _values.
    std::map<std::string, Value, std::less<>> values;
    {
        Statement all(db, "SELECT key, kind, value FROM prefs");
        // Preparing a query on a missing table fails with the generic SQLITE_ERROR. When writing
        // is allowed the table was created above, so there the same code is a real failure.
        if (!all.Ok() && readOnly && sqlite3_errcode(db) == SQLITE_ERROR) {
            // A read-only file that never got its table holds no values.
            _db = db;
            _values.clear();
            return true;
        }
        if (!all.Ok()) {
            std::string msg = sqlite3_errmsg(db);
            if (fail(all.Code(), msg)) error = "broken: " + error;
            return false;
        }
        int step;
        while ((step = sqlite3_step(all.Get())) == SQLITE_ROW) ReadEntry(all.Get(), path, values);
        if (step != SQLITE_DONE) {
            std::string msg = sqlite3_errmsg(db);
            if (fail(step, msg)) error = "broken: " + error;
            return false;
        }
    }
    _db = db;
    _values = std::move(values);
    return true;
}

// Tries path for writing, then read-only if it is intact but not writable; a damaged file is
// renamed and a new one is created in its place. False means that _db stays null and the values
// live in memory. Expects CloseLocked to have run or nothing to have been opened yet, since it
// does not release an existing connection.
bool PreferencesStore::OpenLocked(const std::string& path) {
    _opened = true;
    _broken.clear();
    _readOnly = false;
    std::error_code ec;
    // A file the process may not read is out of reach, not damaged: it stays where it is.
    if (fs::exists(path, ec) && ::access(path.c_str(), R_OK) != 0) {
        const int err = errno;
        Log::Error("PreferencesStore: cannot read " + path + " (" + std::strerror(err) +
                   "); it is left as it is and values are kept in memory only");
        return false;
    }
    if (fs::is_regular_file(path, ec) && fs::file_size(path, ec) == 0 && !ec)
        Log::Warning("PreferencesStore: " + path + " is empty (no saved values in it); it is used as a new store");
    std::string error;
    if (TryOpen(path, error, false)) {
        _path = path;
        return true;
    }
    if (error.rfind("read-only: ", 0) == 0 && fs::exists(path, ec)) {
        // An intact store in a folder (or file) this process may not write: its values load and
        // changes last for this session.
        std::string roError;
        if (TryOpen(path, roError, true)) {
            _path = path;
            _readOnly = true;
            // substr(11) drops the "read-only: " prefix, and substr(8) further down drops "broken:
            // ".
            Log::Error("PreferencesStore: " + path + " can't be written (" + error.substr(11) +
                       "); its saved values are loaded, changes are kept for this session only");
            return true;
        }
        // The read-only attempt may reach the integrity check and find damage that the writable
        // one did not get to; its error then takes over and leads to the move below.
        if (roError.rfind("broken: ", 0) == 0) error = roError;
    }
    bool broken = error.rfind("broken: ", 0) == 0;
    if (broken && fs::exists(path, ec)) {
        std::string aside = path + ".broken-" + Timestamp();
        // The timestamp has a resolution of one second, so a name already taken gets -1, -2 and so
        // on; rename would otherwise replace the earlier file.
        for (int i = 1; fs::exists(aside, ec); ++i) aside = path + ".broken-" + Timestamp() + "-" + std::to_string(i);
        fs::rename(path, aside, ec);
        if (ec) {
            Log::Error("PreferencesStore: the database " + path + " is unusable (" + error.substr(8) +
                       ") and could not be moved aside: " + ec.message() + "; values are kept in memory only");
            return false;
        }
        // The write-ahead log and shared-memory files belong to the old database; keep them with it.
        for (const char* side : {"-wal", "-shm", "-journal"}) {
            std::error_code sideEc;
            // Left at their old names, these files would sit where SQLite looks for those of the
            // new database.
            if (fs::exists(path + side, sideEc)) fs::rename(path + side, aside + side, sideEc);
        }
        _broken = aside;
        Log::Error("PreferencesStore: the database " + path + " is unusable (" + error.substr(8) + "); moved it to " +
                   aside + " and started a new one");
        std::string again;
        if (TryOpen(path, again, false)) {
            _path = path;
            return true;
        }
        Log::Error("PreferencesStore: cannot open a new database at " + path + " (" + again +
                   "); values are kept in memory only");
        return false;
    }
    const std::string why = broken ? error.substr(8) : error.rfind("read-only: ", 0) == 0 ? error.substr(11) : error;
    Log::Error("PreferencesStore: cannot open " + path + " (" + why + "); values are kept in memory only");
    return false;
}

// Stores the value in the map and then in the file as one transaction. A write error is logged and
// the map keeps the new value, so memory and file can differ until the key is written again.
void PreferencesStore::Put(const std::string& key, Value value) {
    std::lock_guard<std::mutex> lock(_mutex);
    EnsureOpen();
    ++_writes;
    _values[key] = value;
    if (!_db || _readOnly) return;
    auto write = [&]() -> int {
        // BEGIN IMMEDIATE takes the write lock up front, so contention shows here, before anything
        // is changed.
        int rc = Step(kBegin);
        if (rc != SQLITE_DONE) return rc;
        sqlite3_stmt* st = Prepared(kUpsert);
        rc = st ? SQLITE_OK : sqlite3_errcode(_db);
        if (st) {
            sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            if (auto* i = std::get_if<std::int32_t>(&value)) {
                sqlite3_bind_int(st, 2, kInt);
                sqlite3_bind_int(st, 3, *i);
            } else if (auto* f = std::get_if<float>(&value)) {
                sqlite3_bind_int(st, 2, kFloat);
                // A float fits a double exactly, so casting back on load gives the same finite
                // value.
                sqlite3_bind_double(st, 3, static_cast<double>(*f));
            } else {
                const std::string& text = std::get<std::string>(value);
                sqlite3_bind_int(st, 2, kString);
                sqlite3_bind_text(st, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            rc = sqlite3_step(st);
            sqlite3_reset(st);
            sqlite3_clear_bindings(st);
            if (rc == SQLITE_DONE) rc = SQLITE_OK;
        }
        if (rc != SQLITE_OK) {
            // Without the rollback the transaction would stay open and the next BEGIN would fail.
            Step(kRollback);
            return rc;
        }
        rc = Step(kCommit);
        if (rc != SQLITE_DONE) {
            Step(kRollback);
            return rc;
        }
        return SQLITE_OK;
    };
    int rc = write();
    if (rc != SQLITE_OK)
        Log::Error("PreferencesStore: writing \"" + key + "\" failed: " + sqlite3_errstr(rc) +
                   "; the value is kept for this session");
}

bool PreferencesStore::Exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Prepares a statement on first use and keeps it until CloseLocked. kSql is indexed by Query, so
// its order must match the enumerators. Null means that preparing failed; nothing is cached then
// and the next call tries again.
sqlite3_stmt* PreferencesStore::Prepared(Query which) {
    static const char* const kSql[kStatementCount] = {
        "BEGIN IMMEDIATE",
        "COMMIT",
        "ROLLBACK",
        ("INSERT INTO prefs(key, kind, value) VALUES(?1, ?2, ?3) "
         "ON CONFLICT(key) DO UPDATE SET kind = excluded.kind, value = excluded.value"),
        "DELETE FROM prefs WHERE key = ?1",
    };
    if (!_statements[which] && sqlite3_prepare_v3(_db, kSql[which], -1, SQLITE_PREPARE_PERSISTENT, &_statements[which], nullptr) != SQLITE_OK) {
        sqlite3_finalize(_statements[which]);
        _statements[which] = nullptr;
    }
    return _statements[which];
}

int PreferencesStore::Step(Query which) {
    sqlite3_stmt* st = Prepared(which);
    if (!st) return sqlite3_errcode(_db);
    int rc = sqlite3_step(st);
    // Resetting makes the statement reusable and ends its hold on the database; rc was taken first
    // because it is the result callers compare with SQLITE_DONE.
    sqlite3_reset(st);
    return rc;
}

void PreferencesStore::SetInt(const std::string& key, std::int32_t value) { Put(key, value); }
void PreferencesStore::SetFloat(const std::string& key, float value) { Put(key, value); }
void PreferencesStore::SetString(const std::string& key, const std::string& value) { Put(key, value); }

// The stored type must match: a key saved with SetFloat gives defaultValue here, with no
// conversion. The other getters work the same way.
std::int32_t PreferencesStore::GetInt(const std::string& key, std::int32_t defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    EnsureOpen();
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : defaultValue;
}

float PreferencesStore::GetFloat(const std::string& key, float defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    EnsureOpen();
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string PreferencesStore::GetString(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::mutex> lock(_mutex);
    EnsureOpen();
    auto it = _values.find(key);
    if (it == _values.end()) return defaultValue;
    auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

bool PreferencesStore::Has(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    EnsureOpen();
    // True for a value of any type, so a getter may still return its default for this key.
    return _values.count(key) != 0;
}

void PreferencesStore::Delete(const std::string& key) {
    std::lock_guard<std::mutex> lock(_mutex);
    EnsureOpen();
    // Counts calls, also when the key is absent or no file is open.
    ++_writes;
    _values.erase(key);
    if (!_db || _readOnly) return;
    // One statement: committed in its own transaction.
    sqlite3_stmt* st = Prepared(kDelete);
    int rc = st ? SQLITE_OK : sqlite3_errcode(_db);
    if (st) {
        sqlite3_bind_text(st, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    // Deleting a key that has no row also ends with SQLITE_DONE, so it is not an error.
    if (rc != SQLITE_DONE) Log::Error("PreferencesStore: deleting \"" + key + "\" failed: " + sqlite3_errstr(rc));
}

void PreferencesStore::DeleteAll() {
    std::lock_guard<std::mutex> lock(_mutex);
    EnsureOpen();
    ++_writes;
    _values.clear();
    if (!_db || _readOnly) return;
    // Removes the rows and keeps the table, so later writes need no setup.
    if (!Exec("DELETE FROM prefs")) Log::Error(std::string("PreferencesStore: deleting every entry failed: ") + sqlite3_errmsg(_db));
}

}  // namespace Engine
