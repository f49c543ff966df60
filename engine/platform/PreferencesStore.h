// PreferencesStore: the persistent key/value store of integers, floats and strings, kept in one
// SQLite table. Every write is committed in its own transaction (write-ahead log), so a process
// killed at any moment leaves each key with either its old or its new value. Reads come from an
// in-memory copy loaded at open.
//
// A database that is damaged (not a database, or failing its integrity check) is renamed aside
// ("<file>.broken-<time>") with an error line on the engine log, never deleted, and a fresh one
// is used. A database this process may not read stays where it is, untouched; one it may read
// but not write (a read-only file or folder) is loaded read-only and changes last for the
// session. In both cases, and when no file can be used at all, an error line says so and the
// store keeps its changes in memory only.
//
// 64-bit integers and booleans are the callers' business (for example as decimal strings and
// 0/1 integers).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace Engine {

class PreferencesStore {
public:
    // The store of the process. Opened on the default folder on first use unless Open (or
    // Close) was called before.
    static PreferencesStore& Main();
    // $XDG_DATA_HOME/tumblewick/, else ~/.local/share/tumblewick/ (the current folder when
    // neither is known).
    static std::string DefaultDirectory();
    static constexpr const char* kFileName = "preferences.sqlite";

    PreferencesStore();
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // Opens the store in `dir` (created when missing; empty means DefaultDirectory()), closing
    // the one open before. True when a database file is in use, false when the store fell back
    // to memory.
    bool Open(const std::string& dir = "");
    // Opens this database file.
    bool OpenFile(const std::string& path);
    // Closes the database; until the next Open the store keeps values in memory only.
    void Close();
    bool IsOpen() const;
    // The database file in use (empty when closed or in memory only).
    std::string Path() const;
    // The file a broken database was moved to by the last open (empty when none was).
    std::string LastBrokenFile() const;
    // The database file in use can't be written: its values were loaded, changes stay in memory.
    bool ReadOnly() const;

    void SetInt(const std::string& key, std::int32_t value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    // A key holding another kind of value reads as the default.
    std::int32_t GetInt(const std::string& key, std::int32_t defaultValue = 0);
    float GetFloat(const std::string& key, float defaultValue = 0.0f);
    std::string GetString(const std::string& key, const std::string& defaultValue = "");

    bool Has(const std::string& key);
    void Delete(const std::string& key);
    void DeleteAll();
    bool HasKey(const std::string& key) { return Has(key); }
    void DeleteKey(const std::string& key) { Delete(key); }
    // Every write is already committed; kept for callers that ask for a flush.
    void Save() {}

    // Number of writes (set, delete, delete-all) made since the store was opened.
    std::uint64_t WriteCount() const;

private:
    using Value = std::variant<std::int32_t, float, std::string>;
    void EnsureOpen();
    bool OpenLocked(const std::string& path);
    // Opens `path` and loads its values. `error` starts with "broken: " when the file is damaged,
    // "read-only: " when it could be read but not written.
    bool TryOpen(const std::string& path, std::string& error, bool readOnly);
    void CloseLocked();
    void Put(const std::string& key, Value value);
    bool Exec(const char* sql);
    // The statements every write uses, prepared once per open database (null when it fails).
    enum Query { kBegin, kCommit, kRollback, kUpsert, kDelete, kStatementCount };
    sqlite3_stmt* Prepared(Query which);
    int Step(Query which);

    mutable std::mutex _mutex;
    sqlite3* _db = nullptr;
    sqlite3_stmt* _statements[kStatementCount] = {};
    bool _opened = false;  // Open was called (file or memory)
    bool _readOnly = false;
    std::string _path;
    std::string _broken;
    std::map<std::string, Value, std::less<>> _values;
    std::uint64_t _writes = 0;
};

}  // namespace Engine
