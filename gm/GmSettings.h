// GmSettings: where the GM client connects and as whom: the service's base URL, the game id, the
// secret key and an extra CA file to trust. Read from assets/config/gm.json, then overridden by
// the environment (TUMBLEWICK_GM_URL, TUMBLEWICK_GM_GAME_ID, TUMBLEWICK_GM_SECRET,
// TUMBLEWICK_GM_CA_FILE), then by the program's flags. The secret key is never part of a
// message, a log line or Describe().
#pragma once

#include <cstdint>
#include <string>

namespace ZorbetGM {

class GmSettings {
public:
    std::string trackerUrl;   // https://host[:port]/tracker
    std::int32_t gameId = 0;
    std::string secretKey;
    std::string caFile;       // PEM certificates trusted besides the system store; empty for none

    // Reads the JSON file (fields "trackerUrl", "gameId", "secretKey", "caFile", all optional).
    // Throws std::runtime_error naming the file and the field on bad input.
    static GmSettings Load(const std::string& path);
    // The shipped file under the assets folder, then the environment.
    static GmSettings LoadDefault();
    void ApplyEnvironment();
    // Reads the secret key from a file (first line), so that it never appears on a command line.
    void ReadSecretFile(const std::string& path);

    // Empty when usable; otherwise what is wrong (never containing the secret).
    std::string Problem() const;
    // Hands the URL and CA file to the GM client and the HTTP client. False (logged) when the
    // settings are not usable; the client then stays offline.
    bool Apply() const;
    // "url=..., gameId=..., secretKey=(set|missing), caFile=..." for logs.
    std::string Describe() const;
};

}  // namespace ZorbetGM
