#include "app/devserver/GmDevServer.h"

#include <fcntl.h>
#include <httplib.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

#include "engine/platform/Log.h"

extern char** environ;

namespace DevServer {
namespace {

namespace fs = std::filesystem;

// The endpoint names HandleTracker accepts; another name gets a 404 but is still recorded. A name
// added here gets the plain success reply until Answer and Deliver have a branch for it, as
// "performance" does: its request is recorded and nothing is filed for the player.
const std::set<std::string>& Endpoints() {
    static const std::set<std::string> names = {
        "initialize",        "updatePlayerProgress",           "updateSession",
        "updateSessionData", "updateSessionDataSuccess",       "updatePlayerAbTestAttributes",
        "updatePlayerAdvertiserId", "updatePlayerAppsFlyerAttributes", "updatePlayerPushAttributes",
        "performance"};
    return names;
}

// Wall clock time in milliseconds since the Unix epoch, so it can jump when the system clock is
// set.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Runs through the longer of the two strings without stopping at a difference, so the time taken
// does not tell how many leading characters matched.
bool ConstantTimeEquals(const std::string& a, const std::string& b) {
    // A length difference is noted up front because the padding below reads missing characters as
    // 0; without it "a" would equal "a" followed by a zero byte.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= static_cast<unsigned char>(x ^ y);
    }
    return diff == 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes form encoding: '+' becomes a space and %XX the byte it names, so "a%2Bb+c" gives "a+b c".
// A cut off or non-hex escape makes the whole text invalid instead of being passed through. The
// result may hold arbitrary bytes, not just valid UTF-8.
std::optional<std::string> Decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%') {
            // Both digits must lie inside the text: "%41" has size 3 and passes at i = 0, while
            // "%4" has size 2 and is refused.
            if (i + 2 >= s.size()) return std::nullopt;
            int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// 16 random bytes written as 32 lowercase hex digits, high half first: the byte 0xAF becomes "af".
// When /dev/urandom cannot be read in full, each byte comes from std::random_device instead.
std::string RandomToken() {
    std::ifstream urandom("/dev/urandom", std::ios::binary);
    unsigned char bytes[16] = {};
    if (!urandom.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        std::random_device rd;
        for (auto& b : bytes) b = static_cast<unsigned char>(rd());
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// Writes `text` to a new file at `path`, readable by its owner only from the first byte: what
// stood there before (a file, or a link, which is not followed) is removed, and the file is made
// with mode 0600 whatever the umask.
void WritePrivateFile(const fs::path& path, const std::string& text) {
    // Nothing being there is the normal first run, so ENOENT is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw std::runtime_error("gm-devserver: cannot replace " + path.string() + ": " + std::strerror(errno));
    // O_EXCL makes the open fail if something reappeared at the path after the unlink, so the text
    // cannot end up in a file someone else made.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("gm-devserver: cannot write " + path.string() + ": " + std::strerror(errno));
    // The umask can only take bits away from the mode given to open; this sets 0600 exactly.
    bool ok = ::fchmod(fd, 0600) == 0;
    // write may take just part of the text, so the loop continues from `done`. An interrupted call
    // is repeated without advancing, and a result of 0 counts as failure, which keeps the loop
    // from spinning.
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    // close stands first in the condition so that the descriptor is released even when an earlier
    // step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok) throw std::runtime_error("gm-devserver: cannot write " + path.string());
}

// Runs a program found through PATH, waits for it and returns its exit code, or -1 when it could
// not be started or ended by a signal. No shell is involved, so spaces and quotes in an argument
// need no escaping. Its output goes to /dev/null.
int Run(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    // The pointers borrow from `args`, which must stay unchanged until the spawn; the list has to
    // end with a null pointer.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first field of that name wins. A missing field and an empty one both give an empty string;
// use HasField where the difference matters.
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

}  // namespace

// Splits at '&' first and decodes afterwards, so an encoded "%26" or "%3D" stays part of its text.
// Order and repeated names are kept. "a=1&&b" gives (a, "1") and (b, ""): empty pieces are skipped
// and a name without '=' gets an empty value. One bad escape rejects the whole body, which differs
// from an empty body, a valid form with no fields.
std::optional<FormFields> GmDevServer::ParseForm(const std::string& body) {
    FormFields out;
    std::string_view rest(body);
    while (!rest.empty()) {
        auto amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        if (pair.empty()) continue;
        // Only the first '=' separates, so "a=b=c" has the value "b=c".
        auto eq = pair.find('=');
        auto key = Decode(pair.substr(0, eq));
        auto value = Decode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
        if (!key || !value) return std::nullopt;
        out.emplace_back(std::move(*key), std::move(*value));
    }
    return out;
}

void GmDevServer::EnsureCertificate(const std::string& dataDir) {
    fs::path dir(dataDir);
    fs::create_directories(dir);
    fs::path cert = dir / "cert.pem", key = dir / "key.pem";
    // An existing pair is reused, so a client set up to trust the certificate keeps working across
    // restarts. If either file is missing both are made anew, since a key fits only its own
    // certificate.
    if (fs::exists(cert) && fs::exists(key)) return;
    // The alternative names cover the address used by BaseUrl, which clients check against the
    // certificate. -nodes leaves the key without a passphrase, so that the server can load it
    // unattended.
    int rc = Run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "3650",
                  "-keyout", key.string(), "-out", cert.string(), "-subj", "/CN=127.0.0.1",
                  "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"});
    if (rc != 0 || !fs::exists(cert) || !fs::exists(key))
        throw std::runtime_error("gm-devserver: the openssl tool could not make a certificate in " + dataDir +
                                 " (is the openssl package installed?)");
    ::chmod(key.c_str(), 0600);
}

// The live faults begin as a copy of the configured ones; later changes touch the copy and leave
// the options as they were.
GmDevServer::GmDevServer(Options options) : _options(std::move(options)) {
    _faults = _options.config.faults;
}

// The listening thread uses this object and must be joined before the members go away.
GmDevServer::~GmDevServer() { Stop(); }

// Holds the real port only after Start, which matters most when the configured port is 0 and the
// system picks one.
std::string GmDevServer::BaseUrl() const { return "https://127.0.0.1:" + std::to_string(_port) + "/tracker"; }
std::string GmDevServer::CertificatePath() const { return (fs::path(_options.dataDir) / "cert.pem").string(); }
std::string GmDevServer::AdminTokenPath() const { return (fs::path(_options.dataDir) / "admin-token").string(); }

void GmDevServer::SetFaults(const Faults& faults) {
    std::lock_guard lock(_faultsMutex);
    _faults = faults;
}

// Returns a copy made under the lock, so the caller can go on using it while another thread
// replaces the faults.
Faults GmDevServer::GetFaults() const {
    std::lock_guard lock(_faultsMutex);
    return _faults;
}

// Returns the port listened on, and the same port again when already running. Throws
// std::runtime_error when the certificate, token file or port cannot be had. The store and token
// are set before the thread starts because the handlers use them without a lock.
int GmDevServer::Start() {
    if (_server) return _port;
    EnsureCertificate(_options.dataDir);
    _store = std::make_unique<DevServerStore>((fs::path(_options.dataDir) / "gm-devserver.sqlite").string());
    // Each start makes a new token, so a client must read the token file again after a restart.
    _adminToken = RandomToken();
    WritePrivateFile(AdminTokenPath(), _adminToken);

    _server = std::make_unique<httplib::SSLServer>(CertificatePath().c_str(),
                                                   (fs::path(_options.dataDir) / "key.pem").c_str());
    if (!_server->is_valid()) throw std::runtime_error("gm-devserver: the certificate or key in " + _options.dataDir + " is not usable");
    _server->set_read_timeout(5, 0);
    // One request per connection: a client that keeps its connection open must not hold up Stop.
    _server->set_keep_alive_max_count(1);
    // The captured name reaches HandleTracker as matches[1]. A path with anything but letters
    // there does not match, so it is neither handled nor recorded by HandleTracker.
    _server->Post(R"(/tracker/([A-Za-z]+))", [this](const httplib::Request& q, httplib::Response& r) { HandleTracker(q, r); });
    auto admin = [this](const httplib::Request& q, httplib::Response& r) { HandleAdmin(q, r); };
    _server->Get("/admin/received", admin);
    _server->Delete("/admin/received", admin);
    _server->Get("/admin/faults", admin);
    _server->Get("/admin/players", admin);
    _server->Put("/admin/faults", admin);

    // Port 0 means any free port. Binding happens here and not on the thread, so a port already in
    // use is reported to the caller as an exception.
    if (_options.port == 0) {
        _port = _server->bind_to_any_port("127.0.0.1");
        if (_port < 0) throw std::runtime_error("gm-devserver: cannot bind a port on 127.0.0.1");
    } else {
        if (!_server->bind_to_port("127.0.0.1", _options.port))
            throw std::runtime_error("gm-devserver: cannot bind 127.0.0.1:" + std::to_string(_options.port));
        _port = _options.port;
    }
    // listen_after_bind blocks until the server is stopped, hence the thread. The wait after it
    // means that Start returns with the server already running.
    _thread = std::thread([this] { _server->listen_after_bind(); });
    while (!_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return _port;
}

// Does nothing when not started, so it may be called twice. The order matters: stop makes the
// listening call return, join waits for that, and only then may the server object the thread was
// using be destroyed. The store stays open until the next Start or destruction.
void GmDevServer::Stop() {
    if (!_server) return;
    _server->stop();
    if (_thread.joinable()) _thread.join();
    _server.reset();
}

// Needs both a loopback peer and the token of the current start. A missing header reads as an
// empty string, which does not match the 32-digit token.
bool GmDevServer::AdminAllowed(const httplib::Request& req) const {
    if (req.remote_addr != "127.0.0.1") return false;
    return ConstantTimeEquals(req.get_header_value("X-Admin-Token"), _adminToken);
}

// Serves every admin route, telling them apart by path and method after the token check. Whatever
// is not the received or players path falls through to the faults at the end, so a new route needs
// its own branch before that.
void GmDevServer::HandleAdmin(const httplib::Request& req, httplib::Response& res) {
    if (!AdminAllowed(req)) {
        res.status = 403;
        res.set_content(R"({"error":"admin token missing or wrong"})", "application/json");
        return;
    }
    if (req.path == "/admin/received") {
        if (req.method == "DELETE") {
            _store->ClearReceived();
            res.set_content("{}", "application/json");
            return;
        }
        std::int64_t after = 0;
        if (req.has_param("after")) {
            try {
                after = std::stoll(req.get_param_value("after"));
            } catch (const std::exception&) {
                res.status = 400;
                res.set_content(R"({"error":"after: expected an integer"})", "application/json");
                return;
            }
        }
        nlohmann::json list = nlohmann::json::array();
        for (const auto& r : _store->Received(after)) list.push_back(r.ToJson());
        // Recorded fields can hold bytes that are not UTF-8, for example from "%FF"; dump would
        // throw on them by default, so they are written as the replacement character.
        res.set_content(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
        return;
    }
    if (req.path == "/admin/players") {
        res.set_content(_store->Players().dump(), "application/json");
        return;
    }
    if (req.method == "PUT") {
        try {
            // Parsing and conversion finish before SetFaults is called, so a body that fails in
            // either leaves the current faults in place.
            SetFaults(Faults::FromJson(nlohmann::json::parse(req.body)));
        } catch (const std::exception& e) {
            res.status = 400;
            res.set_content(nlohmann::json{{"error", e.what()}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                            "application/json");
            return;
        }
    }
    // Reached by GET and by a successful PUT alike; both answer with the faults now in force.
    // `failFirst` is the number still to come, as HandleTracker counts it down.
    res.set_content(GetFaults().ToJson().dump(), "application/json");
}

// The session records of an "updateSessionData" form; none (with `error` saying why) when the
// "sessionData" field is not a record container.
std::optional<std::vector<SessionRecord>> GmDevServer::SessionRecordsOf(const FormFields& fields, std::string& error) {
    std::int64_t playerId = 0;
    try {
        playerId = std::stoll(Lookup(fields, "playerId"));
    } catch (const std::exception&) {
        error = "playerId: expected an integer";
        return std::nullopt;
    }
    // With exceptions off, bad or empty text gives a discarded value, which is not an object and
    // so takes the error path below.
    const nlohmann::json data = nlohmann::json::parse(Lookup(fields, "sessionData"), nullptr, false);
    if (!data.is_object()) {
        error = "sessionData: expected a JSON object";
        return std::nullopt;
    }
    std::vector<SessionRecord> records;
    const auto list = data.find("impressionDataList");
    // A missing or null list is a valid report with no records: an empty vector, not nullopt.
    if (list == data.end() || list->is_null()) return records;
    if (!list->is_array()) {
        error = "sessionData: \"impressionDataList\" is not a list";
        return std::nullopt;
    }
    for (const auto& r : *list) {
        // Each contains check must come before its lookup, because operator[] on a const object
        // requires the key to exist. One bad record refuses the whole list, so a report is never
        // taken in part.
        if (!r.is_object() || !r.contains("k") || !r["k"].is_string() || !r.contains("d") ||
            !r["d"].is_number_integer() || !r.contains("i") || !r["i"].is_string()) {
            error = "sessionData: a record needs \"k\" (text), \"d\" (integer) and \"i\" (text)";
            return std::nullopt;
        }
        SessionRecord s;
        s.playerId = playerId;
        s.key = r["k"].get<std::string>();
        s.duration = r["d"].get<std::int64_t>();
        s.impressions = r["i"].get<std::string>();
        records.push_back(std::move(s));
    }
    return records;
}

// Builds the reply of a request that passed the credential checks. `code` and `status` are
// outputs, and the caller files the contents only if both signal success. The store is touched
// here just for "initialize", which needs the player id in its reply; other reported data waits
// for Deliver.
nlohmann::json GmDevServer::Answer(const std::string& endpoint, const FormFields& fields, int& code, int& status) {
    const auto& cfg = _options.config;
    nlohmann::json reply = {{"ServerReturnCode", 0}};
    code = 0;
    status = 200;
    // A device has no player id before "initialize" gives it one, and "updateSessionDataSuccess"
    // identifies records by their keys.
    const bool playerEndpoint = endpoint != "initialize" && endpoint != "updateSessionDataSuccess";
    if (playerEndpoint && !HasField(fields, "playerId")) {
        code = kMissingField;
        return {{"ServerReturnCode", code}, {"error", "playerId missing"}};
    }
    if (endpoint == "initialize") {
        const std::string deviceId = Lookup(fields, "deviceId");
        if (deviceId.empty()) {
            code = kMissingField;
            return {{"ServerReturnCode", code}, {"error", "deviceId missing"}};
        }
        reply["playerId"] = _store->PlayerIdFor(deviceId);
        if (cfg.abTestId) {
            reply["abTestId"] = *cfg.abTestId;
            reply["abTestGroup"] = cfg.abTestGroup;
        }
        // Sent as JSON text inside a string, not as a nested object: {"a":1} arrives as
        // "{\"a\":1}" and the client must parse it a second time. "settings" below is sent the
        // same way.
        reply["gameSettings"] = cfg.gameSettings.dump();
        // The offset shifts the clock the client sees: 3600000 puts it one hour ahead, a negative
        // value behind.
        if (cfg.sendServerTime) reply["serverTime"] = NowMs() + cfg.serverTimeOffsetMs;
        if (cfg.settings) reply["settings"] = cfg.settings->dump();
        if (cfg.qualitySetting) reply["qualitySetting"] = *cfg.qualitySetting;
    } else if (endpoint == "updatePlayerAppsFlyerAttributes") {
        // The configured values as they stand (text, or anything else to try a client on).
        for (const char* key : {"refSource", "refCampaign", "refAdGroup", "refCreative"})
            if (cfg.attribution.contains(key)) reply[key] = cfg.attribution[key];
    } else if (endpoint == "updateSessionData") {
        std::string error;
        auto records = SessionRecordsOf(fields, error);
        if (!records) {
            // This refusal is told by the HTTP status alone: the body has no ServerReturnCode and
            // `code` stays 0, which is why HandleTracker must test the status as well.
            status = 400;
            return {{"error", error}};
        }
        // Returns the key of each record in the order sent, repeats included.
        nlohmann::json keys = nlohmann::json::array();
        for (const auto& r : *records) keys.push_back(r.key);
        reply["Keys"] = keys;
    } else if (endpoint == "updateSessionDataSuccess" && !HasField(fields, "keys")) {
        code = kMissingField;
        return {{"ServerReturnCode", code}, {"error", "keys missing"}};
    }
    return reply;
}

// Files the contents of an accepted request under its sequence number, so it has to run after the
// request was recorded. Endpoints without a branch here leave just their request record.
void GmDevServer::Deliver(const std::string& endpoint, const FormFields& fields, std::int64_t seq) {
    std::int64_t playerId = 0;
    try {
        // "updateSessionDataSuccess" may come without a player id, so a failed conversion is no
        // error here and leaves 0, which that branch does not use.
        playerId = std::stoll(Lookup(fields, "playerId"));
    } catch (const std::exception&) {
    }
    if (endpoint == "updateSessionData") {
        std::string error;
        // Reads the same fields that Answer already accepted, so the error text is not needed.
        if (auto records = SessionRecordsOf(fields, error))
            for (const auto& r : *records) _store->AddSessionRecord(r, seq);
    } else if (endpoint == "updateSessionDataSuccess") {
        std::vector<std::string> keys;
        std::stringstream list(Lookup(fields, "keys"));
        // Splits at commas and drops empty pieces: "a,,b," confirms a and b.
        for (std::string key; std::getline(list, key, ',');)
            if (!key.empty()) keys.push_back(key);
        _store->ConfirmSessionKeys(keys);
    } else if (endpoint == "updateSession") {
        // The values are kept as the text received, not converted to numbers; a missing one
        // becomes an empty string.
        nlohmann::json report = nlohmann::json::object();
        for (const char* name : {"duration", "rewardedWatched", "interstitialWatched", "bannerWatched",
                                 "estBannerRevenue", "estInterstitialRevenue", "estRewardedRevenue"})
            report[name] = Lookup(fields, name);
        _store->AddPlayerFact(playerId, "legacySession", report.dump(), seq);
    } else if (endpoint == "updatePlayerAdvertiserId") {
        _store->AddPlayerFact(playerId, "advertiserId", Lookup(fields, "advertiserId"), seq);
    } else if (endpoint == "updatePlayerAppsFlyerAttributes") {
        _store->AddPlayerFact(playerId, "conversionData", Lookup(fields, "conversionData"), seq);
    } else if (endpoint == "updatePlayerPushAttributes") {
        _store->AddPlayerFact(playerId, "pushToken", Lookup(fields, "pushToken"), seq);
    } else if (endpoint == "updatePlayerAbTestAttributes") {
        _store->AddPlayerFact(playerId, "abTest", Lookup(fields, "abTestId") + "," + Lookup(fields, "abTestGroup"), seq);
    }
}

// Order decides the outcome: unknown endpoint, then the faults failFirst, status, drop and
// malformed, then the credential checks, then a forced return code, then the real answer. Each way
// out records the request exactly once, and only the last can reach Deliver.
void GmDevServer::HandleTracker(const httplib::Request& req, httplib::Response& res) {
    const std::string endpoint = req.matches[1];
    // One copy serves the whole request, so an admin change in the middle does not mix two
    // settings. The exception is failFirst, which is counted on the live faults.
    Faults faults = GetFaults();
    if (faults.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(faults.latencyMs));

    ReceivedRequest record;
    record.endpoint = endpoint;
    record.receivedAtMs = NowMs();
    record.chunked = req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos;
    record.expect = req.get_header_value("Expect");
    record.contentType = req.get_header_value("Content-Type");

    auto parsed = ParseForm(req.body);
    // A body that does not parse goes on with no fields, so it is still recorded and meets the
    // faults; it is refused later as having missing fields.
    FormFields fields = parsed ? *parsed : FormFields{};
    const auto& cfg = _options.config;
    for (const auto& [k, v] : fields) {
        // The key is compared here and replaced before the record is built up, so its value does
        // not reach the store.
        if (k == "secretKey") {
            record.secretKeyValid = ConstantTimeEquals(v, cfg.secretKey);
            record.fields.emplace_back(k, "(hidden)");
        } else {
            record.fields.emplace_back(k, v);
        }
    }

    // Sets the response and records the request in one step, so that the record agrees with what
    // was answered. Call it at most once per request, since each call adds a record. The returned
    // number is what Deliver needs.
    auto finish = [&](int status, int code, const std::string& body, const char* type) {
        res.status = status;
        res.set_content(body, type);
        record.httpStatus = status;
        record.returnCode = code;
        const std::int64_t seq = _store->Record(record);
        Engine::Log::Info("gm-devserver: " + endpoint + " -> " + std::to_string(status) + " code " + std::to_string(code));
        return seq;
    };

    if (!Endpoints().count(endpoint)) {
        finish(404, 0, R"({"error":"unknown endpoint"})", "application/json");
        return;
    }
    bool failNow = false;
    {
        // Test and decrement share one lock, so requests arriving together each use up one
        // failure: with failFirst at 2, two requests fail and the third goes on. Unknown endpoints
        // have returned by now and do not count.
        std::lock_guard lock(_faultsMutex);
        if (_faults.failFirst > 0) {
            --_faults.failFirst;
            failNow = true;
        }
    }
    if (failNow) {
        finish(500, 0, R"({"error":"failing on purpose"})", "application/json");
        return;
    }
    // A configured status of 200 is treated as no fault, and the request goes on to a normal
    // answer.
    if (auto it = faults.status.find(endpoint); it != faults.status.end() && it->second != 200) {
        finish(it->second, 0, R"({"error":"status on purpose"})", "application/json");
        return;
    }
    if (faults.drop.count(endpoint)) {
        // -1 marks in the record that no HTTP answer was completed.
        record.httpStatus = -1;
        _store->Record(record);
        Engine::Log::Info("gm-devserver: " + endpoint + " -> connection dropped");
        // Promises 64 bytes and then fails the provider before writing one, which makes httplib
        // give up the connection, so the client sees a reply without its body.
        res.set_content_provider(
            64, "application/json", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    if (faults.malformed.count(endpoint)) {
        // The JSON lacks its closing brace, so a client gets status 200 with a body it cannot
        // parse.
        finish(200, 0, R"({"ServerReturnCode": 0, "playerId": 12)", "application/json");
        return;
    }

    // The first failing check picks the code, so a request with both a wrong version and a wrong
    // key reports the version. gameId is compared as text: "07" does not match 7.
    int code = kOk;
    if (!parsed || !HasField(fields, "clientApiVersion") || !HasField(fields, "secretKey") ||
        !HasField(fields, "gameId"))
        code = kMissingField;
    else if (Lookup(fields, "clientApiVersion") != cfg.clientApiVersion)
        code = kBadClientApiVersion;
    else if (!record.secretKeyValid)
        code = kBadSecretKey;
    else if (Lookup(fields, "gameId") != std::to_string(cfg.gameId))
        code = kBadGameId;
    if (code != kOk) {
        finish(200, code, nlohmann::json{{"ServerReturnCode", code}}.dump(), "application/json");
        return;
    }

    // Comes after the real checks, so a wrong key still gets its own code. Any entry for the
    // endpoint, even one of 0, sends the bare code without Answer's fields and files nothing.
    if (auto it = faults.returnCode.find(endpoint); it != faults.returnCode.end()) {
        finish(200, it->second, nlohmann::json{{"ServerReturnCode", it->second}}.dump(), "application/json");
        return;
    }

    int status = 200;
    nlohmann::json reply = Answer(endpoint, fields, code, status);
    // Recorded before Deliver because the filed data refers to this sequence number.
    const std::int64_t seq = finish(status, code, reply.dump(), "application/json");
    // Kept only what was answered as accepted.
    if (status == 200 && code == kOk) Deliver(endpoint, fields, seq);
}

}  // namespace DevServer
