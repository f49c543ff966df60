/*
 * Converts game settings to and from JSON and merges two records, driven by two tables that pair a
 * JSON key with a pointer to a member. FromJson, ToJson and CopyFrom loop over the same tables, so
 * a string or bool listed there is read, written and merged, while minClientVersion is handled by
 * hand in each. A string missing from the JSON stays none until the merge, which is how the local
 * value survives. The status names at the top are independent of this.
 */
#include "gm/ZorGmGameSettings.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "gm/InitializationStatus.h"

namespace ZorbetGM {

const char* ToString(InitializationStatus status) {
    switch (status) {
        case InitializationStatus::Failed: return "Failed";
        case InitializationStatus::NotStarted: return "NotStarted";
        case InitializationStatus::Initializing: return "Initializing";
        case InitializationStatus::RetryingToSolveConnectionProblems: return "RetryingToSolveConnectionProblems";
        case InitializationStatus::WaitingToConnectInternet: return "WaitingToConnectInternet";
        case InitializationStatus::Initialized: return "Initialized";
    }
    // Reached by a value that no case names; with no default label, a compiler can warn about an
    // enumerator left out.
    return "Unknown";
}

namespace {

struct StringField {
    const char* key;
    std::optional<std::string> ZorGmGameSettings::*member;
};
struct BoolField {
    const char* key;
    bool ZorGmGameSettings::*member;
};

// A new string setting needs a row here to take part in parsing, writing and merging; a member
// without a row is skipped by all three loops.
const StringField kStrings[] = {
    {"adjustFirstOpenEvent", &ZorGmGameSettings::adjustFirstOpenEvent},
    {"adjustFirstLevelCompletedEvent", &ZorGmGameSettings::adjustFirstLevelCompletedEvent},
    {"adjustInterstitialAttemptEvent", &ZorGmGameSettings::adjustInterstitialAttemptEvent},
    {"adjustInterstitialShowEvent", &ZorGmGameSettings::adjustInterstitialShowEvent},
    {"adjustRewardedShowEvent", &ZorGmGameSettings::adjustRewardedShowEvent},
    {"adjustPaymentInitEvent", &ZorGmGameSettings::adjustPaymentInitEvent},
    {"adjustGiftEvent", &ZorGmGameSettings::adjustGiftEvent},
    {"appStoreId", &ZorGmGameSettings::appStoreId},
};
const BoolField kBools[] = {
    {"trackProgress", &ZorGmGameSettings::trackProgress},
    {"pushEnabled", &ZorGmGameSettings::pushEnabled},
    {"liveTuneEnabled", &ZorGmGameSettings::liveTuneEnabled},
    {"subscriptionEnabled", &ZorGmGameSettings::subscriptionEnabled},
    {"leaderboardEnabled", &ZorGmGameSettings::leaderboardEnabled},
    {"legacyMarketingEnabled", &ZorGmGameSettings::legacyMarketingEnabled},
};

[[noreturn]] void Bad(const std::string& field, const char* expected) {
    throw std::runtime_error("game settings: field \"" + field + "\": expected " + expected);
}

}  // namespace

const std::string& ZorGmGameSettings::Or(const std::optional<std::string>& s) {
    // Static, so the reference returned for none stays valid after the call.
    static const std::string empty;
    return s ? *s : empty;
}

ZorGmGameSettings ZorGmGameSettings::FromJson(const std::string& text) {
    // With exceptions turned off, malformed text gives a discarded value, so it ends in the same
    // runtime_error as a non-object such as [1].
    auto j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw std::runtime_error("game settings: expected a JSON object");
    ZorGmGameSettings s;
    for (const auto& f : kStrings) {
        auto it = j.find(f.key);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_string()) Bad(f.key, "a string");
        s.*f.member = it->get<std::string>();
    }
    for (const auto& f : kBools) {
        auto it = j.find(f.key);
        if (it == j.end() || it->is_null()) continue;
        if (!it->is_boolean()) Bad(f.key, "true or false");
        s.*f.member = it->get<bool>();
    }
    if (auto it = j.find("minClientVersion"); it != j.end() && !it->is_null()) {
        // Integers pass as well: 2 is read as 2.0, while the quoted "2" is refused.
        if (!it->is_number()) Bad("minClientVersion", "a number");
        s.minClientVersion = it->get<float>();
    }
    return s;
}

std::string ZorGmGameSettings::ToJson() const {
    nlohmann::json j = nlohmann::json::object();
    // None is written as null, which FromJson skips, so it comes back as none and not as an empty
    // string.
    for (const auto& f : kStrings) j[f.key] = (this->*f.member) ? nlohmann::json(*(this->*f.member)) : nlohmann::json();
    for (const auto& f : kBools) j[f.key] = this->*f.member;
    j["minClientVersion"] = minClientVersion;
    return j.dump();
}

void ZorGmGameSettings::CopyFrom(const ZorGmGameSettings& server) {
    for (const auto& f : kStrings)
        if (server.*f.member) this->*f.member = server.*f.member;
    // Zero means "not sent": with 1.2 here, a server value of 0 keeps 1.2 and 1.3 replaces it.
    if (std::fabs(server.minClientVersion) > std::numeric_limits<float>::denorm_min())
        minClientVersion = server.minClientVersion;
    // A bool has no "not sent" state: a key absent from the server's JSON was parsed as false and
    // replaces a local true.
    for (const auto& f : kBools) this->*f.member = server.*f.member;
}

}  // namespace ZorbetGM
