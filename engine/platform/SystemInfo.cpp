/*
 * Describes the device, the operating system and the application as plain strings. Language,
 * model, system name and device id are worked out again on each call from environment variables,
 * uname and small system files, with a fallback where a source yields nothing. The device id is a
 * SHA-256 digest, computed here, of the machine id salted with the package identifier. Version,
 * package identifier and machine id path share one process-wide settings object, while the
 * advertising id comes from a separate replaceable source and reaches its callback through the
 * main thread's queue.
 */
#include "engine/platform/SystemInfo.h"

#include <sys/utsname.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "engine/core/Strings.h"
#include "engine/platform/Log.h"
#include "engine/platform/MainThread.h"

namespace Engine {

namespace {

struct Settings {
    std::mutex mutex;
    // This default bypasses SetAppVersion, so it has to satisfy IsPlainDecimal by itself.
    std::string appVersion = "1.0";
    std::string packageId = "com.tumblewick.game";
    std::string machineIdPath;  // empty: the system's
};

// Built on the first call, which the language makes thread-safe, so other static initialisers can
// use it too.
Settings& S() {
    static Settings s;
    return s;
}

// A file that can't be opened reads as an empty line, so callers test for empty and move on to
// their next source.
std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    return Trim(line);
}

// --- SHA-256 (FIPS 180-4) -------------------------------------------------------------------

constexpr std::uint32_t kK[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must lie between 1 and 31, because shifting a 32-bit value by 32 is undefined; the calls here
// use 2 to 25.
inline std::uint32_t Rotr(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Reads exactly 64 bytes and folds them into h. The state carries over from block to block, so
// blocks must be passed in message order.
void Sha256Block(std::array<std::uint32_t, 8>& h, const unsigned char* block) {
    std::uint32_t w[64];
    // Bytes are joined high byte first whatever the machine's own byte order: 61 62 63 80 becomes
    // 0x61626380.
    for (int i = 0; i < 16; ++i)
        w[i] = (std::uint32_t(block[4 * i]) << 24) | (std::uint32_t(block[4 * i + 1]) << 16) |
               (std::uint32_t(block[4 * i + 2]) << 8) | std::uint32_t(block[4 * i + 3]);
    // Each word depends on those 2, 7, 15 and 16 places earlier, so the schedule has to be filled
    // upwards.
    for (int i = 16; i < 64; ++i) {
        std::uint32_t s0 = Rotr(w[i - 15], 7) ^ Rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        std::uint32_t s1 = Rotr(w[i - 2], 17) ^ Rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t s1 = Rotr(e, 6) ^ Rotr(e, 11) ^ Rotr(e, 25);
        std::uint32_t ch = (e & f) ^ (~e & g);
        std::uint32_t t1 = hh + s1 + ch + kK[i] + w[i];
        std::uint32_t s0 = Rotr(a, 2) ^ Rotr(a, 13) ^ Rotr(a, 22);
        std::uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
        std::uint32_t t2 = s0 + maj;
        // The variables shift by one place from the last to the first, so each old value is read
        // before it is overwritten; e must take d before d takes c.
        hh = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
}

// --- language names ---------------------------------------------------------------------------

struct LanguageName {
    const char* code;
    const char* name;
};
// Codes must be lower case, since the lookup compares them exactly after lowering its input.
// Several codes may share a name, as "he" and "iw" do. Chinese is absent because
// LanguageFromLocale settles it before searching here.
constexpr LanguageName kLanguages[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},    {"be", "Belarusian"}, {"bg", "Bulgarian"},
    {"ca", "Catalan"},   {"cs", "Czech"},      {"da", "Danish"},    {"nl", "Dutch"},      {"en", "English"},
    {"et", "Estonian"},  {"fo", "Faroese"},    {"fi", "Finnish"},   {"fr", "French"},     {"de", "German"},
    {"el", "Greek"},     {"he", "Hebrew"},     {"iw", "Hebrew"},    {"hu", "Hungarian"},  {"is", "Icelandic"},
    {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},  {"ja", "Japanese"},   {"ko", "Korean"},
    {"lv", "Latvian"},   {"lt", "Lithuanian"}, {"nb", "Norwegian"}, {"nn", "Norwegian"},  {"no", "Norwegian"},
    {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},  {"ru", "Russian"},    {"sh", "SerboCroatian"},
    {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"bs", "SerboCroatian"}, {"sk", "Slovak"},
    {"sl", "Slovenian"}, {"es", "Spanish"},    {"sv", "Swedish"},   {"th", "Thai"},       {"tr", "Turkish"},
    {"uk", "Ukrainian"}, {"vi", "Vietnamese"}, {"hi", "Hindi"},
};

}  // namespace

std::string SystemInfo::Sha256Hex(std::string_view data) {
    std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                      0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t n = data.size();
    std::size_t full = n / 64;
    for (std::size_t i = 0; i < full; ++i) Sha256Block(h, p + 64 * i);
    unsigned char tail[128] = {};
    std::size_t rest = n - full * 64;
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (rest) std::memcpy(tail, p + full * 64, rest);
    tail[rest] = 0x80;
    // The tail needs room for the 0x80 marker and an 8-byte length. With 55 bytes left over, 55 +
    // 1 + 8 = 64 fits one block; with 56 it takes 65, so a second block is used.
    std::size_t tailLen = rest + 1 + 8 <= 64 ? 64 : 128;
    std::uint64_t bits = static_cast<std::uint64_t>(n) * 8;
    // The length counts the whole input in bits and is stored high byte first at the end of the
    // last block. For a 3-byte input, 24 lands in tail[63] and the other seven bytes are 0.
    for (int i = 0; i < 8; ++i) tail[tailLen - 1 - i] = static_cast<unsigned char>(bits >> (8 * i));
    Sha256Block(h, tail);
    if (tailLen == 128) Sha256Block(h, tail + 64);
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(64);
    for (std::uint32_t word : h)
        for (int shift = 28; shift >= 0; shift -= 4) out.push_back(hex[(word >> shift) & 15]);
    return out;
}

// Nothing separates the two parts: salt "ab" with id "c" hashes like salt "a" with id "bc". A salt
// therefore has to bring its own delimiter, as the one in DeviceUniqueId does.
std::string SystemInfo::HashDeviceId(std::string_view machineId, std::string_view salt) {
    std::string input(salt);
    input.append(machineId);
    return Sha256Hex(input);
}

std::string SystemInfo::LanguageFromLocale(std::string_view locale) {
    // "de_DE.UTF-8@euro" -> language "de", territory "DE"; a list ("de:en") -> its first entry.
    locale = locale.substr(0, locale.find(':'));
    std::string_view lang = locale.substr(0, locale.find_first_of("_.@-"));
    // An empty first entry, as in ":de", also counts as English.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.rfind("C.", 0) == 0) return "English";
    std::string code;
    for (char c : lang) code.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    // The script is told from what follows the language: "zh_TW.UTF-8" leaves "_TW.UTF-8" and
    // gives ChineseTraditional, while "zh_CN" or a bare "zh" gives ChineseSimplified. This search
    // is case-sensitive.
    if (code == "zh") {
        std::string_view rest = locale.substr(lang.size());
        bool traditional = rest.find("TW") != std::string_view::npos || rest.find("HK") != std::string_view::npos ||
                           rest.find("MO") != std::string_view::npos || rest.find("Hant") != std::string_view::npos;
        return traditional ? "ChineseTraditional" : "ChineseSimplified";
    }
    // The whole code has to match, so "fil" isn't taken for "fi" and ends as "Unknown".
    for (const LanguageName& l : kLanguages)
        if (code == l.code) return l.name;
    return "Unknown";
}

std::string SystemInfo::Language() {
    // The first variable that is set and not empty decides, even when its value maps to "Unknown";
    // later ones are then not consulted.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v != nullptr && *v != '\0') return LanguageFromLocale(v);
    }
    return "English";
}

std::string SystemInfo::DeviceModel() {
    std::string vendor = ReadFirstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = ReadFirstLine("/sys/devices/virtual/dmi/id/product_name");
    // A vendor without a product name is ignored, and the machine type is used instead, as in "PC
    // (x86_64)".
    if (!product.empty()) return vendor.empty() ? product : vendor + " " + product;
    utsname u{};
    std::string machine = uname(&u) == 0 ? u.machine : "unknown";
    return "PC (" + machine + ")";
}

std::string SystemInfo::OperatingSystem() {
    utsname u{};
    std::string kernel = "Linux";
    std::string release;
    if (uname(&u) == 0) {
        kernel = u.sysname;
        release = u.release;
        // "6.1.0-18-amd64" -> "6.1"
        auto firstDot = release.find('.');
        if (firstDot != std::string::npos) {
            // The scan starts after the first dot and stops at the next non-digit. In
            // "6.1.0-18-amd64" that is index 3, leaving "6.1"; when only digits follow, end is
            // npos and the whole release stays.
            auto end = release.find_first_not_of("0123456789", firstDot + 1);
            release = release.substr(0, end);
        }
    }
    std::string distribution;
    std::ifstream in("/etc/os-release");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PRETTY_NAME=", 0) == 0) {
            distribution = line.substr(12);
            if (distribution.size() >= 2 && (distribution.front() == '"' || distribution.front() == '\''))
                distribution = distribution.substr(1, distribution.size() - 2);
            break;
        }
    }
    std::string text = kernel;
    if (!release.empty()) text += " " + release;
    if (!distribution.empty()) text += " " + distribution;
    // This is the pointer width of the running process, so a 32-bit build reports 32bit even on a
    // 64-bit kernel.
    text += sizeof(void*) == 8 ? " 64bit" : " 32bit";
    return text;
}

void SystemInfo::SetMachineIdPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().machineIdPath = path;
}

std::string SystemInfo::DeviceUniqueId() {
    std::string path, packageId;
    {
        // Only the settings are copied under the lock; the file reads and hashing below run
        // without it.
        std::lock_guard<std::mutex> lock(S().mutex);
        path = S().machineIdPath;
        packageId = S().packageId;
    }
    std::string machineId;
    // A path that was set replaces the system files entirely: if it yields nothing, the random id
    // is used and the system's files aren't tried.
    if (!path.empty()) {
        machineId = ReadFirstLine(path);
    } else {
        for (const char* p : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            machineId = ReadFirstLine(p);
            if (!machineId.empty()) break;
        }
    }
    if (machineId.empty()) {
        Log::Warning("SystemInfo: no machine id could be read; using a random device id");
        std::random_device rd;
        std::ostringstream s;
        for (int i = 0; i < 8; ++i) s << std::hex << rd();
        machineId = s.str();
    }
    return HashDeviceId(machineId, packageId + ":device-id:");
}

// Accepts "12", "1.0", "1." and ".5"; rejects "", ".", "1.0.1" and "-1", since signs and spaces
// count as foreign characters.
bool SystemInfo::IsPlainDecimal(std::string_view text) {
    if (text.empty()) return false;
    int dots = 0;
    int digits = 0;
    for (char c : text) {
        if (c == '.') {
            if (++dots > 1) return false;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return false;
        }
    }
    return digits > 0;
}

const std::string& SystemInfo::AppVersion() { return S().appVersion; }

bool SystemInfo::SetAppVersion(const std::string& version) {
    if (!IsPlainDecimal(version)) {
        Log::Error("SystemInfo: application version \"" + version +
                   "\" is not a plain decimal number (digits with at most one \".\"); keeping \"" + S().appVersion +
                   "\"");
        return false;
    }
    S().appVersion = version;
    return true;
}

const std::string& SystemInfo::PackageIdentifier() { return S().packageId; }

// The identifier is part of the device id's salt, so changing it changes what DeviceUniqueId
// returns. Set it before the first id is handed out.
void SystemInfo::SetPackageIdentifier(const std::string& id) {
    std::lock_guard<std::mutex> lock(S().mutex);
    S().packageId = id;
}

namespace {
std::function<SystemInfo::AdvertisingIdAnswer()>& AdvertisingIdSource() {
    static std::function<SystemInfo::AdvertisingIdAnswer()> source;
    return source;
}
}  // namespace

void SystemInfo::SetAdvertisingIdSource(std::function<AdvertisingIdAnswer()> source) {
    AdvertisingIdSource() = std::move(source);
}

// An empty callback returns false with nothing queued. Otherwise the source runs at once on the
// calling thread, and only the callback is deferred.
bool SystemInfo::RequestAdvertisingIdentifierAsync(AdvertisingIdCallback callback) {
    if (!callback) return false;
    MainThread::EnsureAttached();
    // There is no advertising id on the desktop: answer as a device with tracking limited.
    AdvertisingIdAnswer answer{ZeroAdvertisingId, false, ""};
    // Calling an empty std::function throws, so the default answer stands when no source is set.
    if (AdvertisingIdSource()) answer = AdvertisingIdSource()();
    // The queued function owns the callback and the answer, because both locals are gone once this
    // method returns.
    MainThread::Post([cb = std::move(callback), answer = std::move(answer)] {
        cb(answer.id, answer.trackingEnabled, answer.error);
    });
    return true;
}

}  // namespace Engine
