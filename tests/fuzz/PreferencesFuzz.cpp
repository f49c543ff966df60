// Fuzzes how the preferences store reads a database it finds: the bytes describe the rows of a
// store file (keys, kinds and values of any SQLite type, including ones the store never writes),
// the store opens it and every key is read back. Values the store could have written read back
// exactly; whatever else a row holds, opening must not crash, and the opened store must still
// write a value that survives closing and opening again.
#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/platform/PreferencesStore.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "preferences fuzz: %s\n", what.c_str());
    std::abort();
}

std::string g_path;

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE) Fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

// One SQLite value of the type the provider picks.
struct Cell {
    enum Type { Null, Integer, Real, Text, Blob } type = Null;
    std::int64_t i = 0;
    double d = 0;
    std::string bytes;
};

Cell PickCell(FuzzedDataProvider& in, bool small) {
    Cell c;
    c.type = static_cast<Cell::Type>(in.ConsumeIntegralInRange<int>(0, 4));
    switch (c.type) {
        case Cell::Null: break;
        case Cell::Integer: c.i = small ? in.ConsumeIntegralInRange<std::int64_t>(-1, 3) : in.ConsumeIntegral<std::int64_t>(); break;
        case Cell::Real: c.d = in.ConsumeFloatingPoint<double>(); break;
        case Cell::Text:
        case Cell::Blob: c.bytes = in.ConsumeRandomLengthString(64); break;
    }
    return c;
}

void Bind(sqlite3_stmt* st, int at, const Cell& c) {
    switch (c.type) {
        case Cell::Null: sqlite3_bind_null(st, at); break;
        case Cell::Integer: sqlite3_bind_int64(st, at, c.i); break;
        case Cell::Real: sqlite3_bind_double(st, at, c.d); break;
        case Cell::Text: sqlite3_bind_text(st, at, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_TRANSIENT); break;
        case Cell::Blob: sqlite3_bind_blob(st, at, c.bytes.data(), static_cast<int>(c.bytes.size()), SQLITE_TRANSIENT); break;
    }
}

void RemoveStore() {
    std::error_code ec;
    for (const char* side : {"", "-wal", "-shm", "-journal"}) fs::remove(g_path + side, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Engine::Log::SetConsoleEnabled(false);
    const char* shm = "/dev/shm";
    std::string base = fs::is_directory(shm) ? shm : fs::temp_directory_path().string();
    fs::path dir = fs::path(base) / ("tw-fuzz-preferences-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    g_path = (dir / Engine::PreferencesStore::kFileName).string();
    std::atexit([] { std::error_code ec; fs::remove_all(fs::path(g_path).parent_path(), ec); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    RemoveStore();

    // The store's own table, or one a damaged or foreign writer left with looser constraints.
    const bool keyNotNull = in.ConsumeBool();
    const std::string schema = std::string("CREATE TABLE prefs (key TEXT PRIMARY KEY") + (keyNotNull ? " NOT NULL" : "") +
                               ", kind INTEGER" + (in.ConsumeBool() ? " NOT NULL" : "") + ", value)";
    struct Row {
        Cell key, kind, value;
    };
    std::vector<Row> rows;
    {
        sqlite3* db = nullptr;
        if (sqlite3_open(g_path.c_str(), &db) != SQLITE_OK) Fail("cannot create the store file");
        Check(sqlite3_exec(db, schema.c_str(), nullptr, nullptr, nullptr), db, "create table");
        sqlite3_stmt* insert = nullptr;
        Check(sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", -1, &insert, nullptr), db,
              "prepare");
        const int count = in.ConsumeIntegralInRange<int>(0, 12);
        for (int n = 0; n < count && in.remaining_bytes() > 0; ++n) {
            Row r{PickCell(in, false), PickCell(in, true), PickCell(in, false)};
            Bind(insert, 1, r.key);
            Bind(insert, 2, r.kind);
            Bind(insert, 3, r.value);
            // Constraint failures (a NULL where the table forbids one) just leave the row out.
            if (sqlite3_step(insert) == SQLITE_DONE) rows.push_back(r);
            sqlite3_reset(insert);
            sqlite3_clear_bindings(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_close(db);
    }

    Engine::PreferencesStore store;
    if (!store.OpenFile(g_path)) Fail("a store with a readable table does not open");
    // The last row written under a key is the one the table holds (INSERT OR REPLACE).
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const Row& r = rows[n];
        if (r.key.type != Cell::Text) continue;
        bool replaced = false;
        for (std::size_t later = n + 1; later < rows.size(); ++later)
            replaced = replaced || (rows[later].key.type == Cell::Text && rows[later].key.bytes == r.key.bytes);
        if (replaced) continue;
        const std::string& key = r.key.bytes;
        (void)store.Has(key);
        const std::int32_t i = store.GetInt(key, -7);
        const float f = store.GetFloat(key, -7.0f);
        const std::string s = store.GetString(key, "-7");
        if (r.kind.type != Cell::Integer) continue;
        if (r.kind.i == 0 && r.value.type == Cell::Integer && r.value.i >= std::numeric_limits<std::int32_t>::min() &&
            r.value.i <= std::numeric_limits<std::int32_t>::max() && i != r.value.i)
            Fail("integer under \"" + key + "\" read as " + std::to_string(i) + ", stored " + std::to_string(r.value.i));
        if (r.kind.i == 1 && r.value.type == Cell::Real && !std::isnan(r.value.d) && f != static_cast<float>(r.value.d))
            Fail("float under \"" + key + "\" read back differently");
        if (r.kind.i == 2 && r.value.type == Cell::Text && s != r.value.bytes)
            Fail("string under \"" + key + "\" read back differently");
    }

    // The opened store still takes writes, and they survive a restart.
    const std::string key = rows.empty() || rows.back().key.type != Cell::Text ? "fuzz" : rows.back().key.bytes;
    store.SetString(key, "written");
    store.Close();
    if (!store.OpenFile(g_path)) Fail("the store does not open again after a write");
    if (store.GetString(key) != "written") Fail("a value written under \"" + key + "\" did not survive closing");
    store.Close();
    return 0;
}
