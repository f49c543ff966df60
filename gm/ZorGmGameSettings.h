// ZorGmGameSettings: the game settings as the GM client knows them: made from the scene's local
// settings, later merged with the ones the service sends in its "initialize" reply.
#pragma once

#include <optional>
#include <string>

namespace ZorbetGM {

class ZorGmGameSettings {
public:
    // Event tokens of the outside attribution service. A string the service did not send is
    // none, so that the merge keeps the local value.
    std::optional<std::string> adjustFirstOpenEvent;
    std::optional<std::string> adjustFirstLevelCompletedEvent;
    std::optional<std::string> adjustInterstitialAttemptEvent;
    std::optional<std::string> adjustInterstitialShowEvent;
    std::optional<std::string> adjustRewardedShowEvent;
    std::optional<std::string> adjustPaymentInitEvent;
    std::optional<std::string> adjustGiftEvent;
    float minClientVersion = 0.0f;
    std::optional<std::string> appStoreId;
    bool trackProgress = false;
    bool pushEnabled = false;
    bool liveTuneEnabled = false;
    bool subscriptionEnabled = false;
    bool leaderboardEnabled = false;
    bool legacyMarketingEnabled = false;

    // Set from the GM controller's settings; never read from or written to JSON.
    bool PersistentProgressEnabled = false;

    const std::string& AdjustFirstOpenEvent() const { return Or(adjustFirstOpenEvent); }
    const std::string& AdjustFirstLevelCompletedEvent() const { return Or(adjustFirstLevelCompletedEvent); }
    const std::string& AdjustInterstitialAttemptEvent() const { return Or(adjustInterstitialAttemptEvent); }
    const std::string& AdjustInterstitialShowEvent() const { return Or(adjustInterstitialShowEvent); }
    const std::string& AdjustRewardedShowEvent() const { return Or(adjustRewardedShowEvent); }
    const std::string& AdjustPaymentInitEvent() const { return Or(adjustPaymentInitEvent); }
    const std::string& AdjustGiftEvent() const { return Or(adjustGiftEvent); }
    const std::string& AppStoreId() const { return Or(appStoreId); }
    float MinClientVersion() const { return minClientVersion; }
    bool TrackProgress() const { return trackProgress; }
    bool PushEnabled() const { return pushEnabled; }
    bool LiveTuneEnabled() const { return liveTuneEnabled; }
    bool SubscriptionEnabled() const { return subscriptionEnabled; }
    bool LeaderboardEnabled() const { return leaderboardEnabled; }
    bool LegacyMarketingEnabled() const { return legacyMarketingEnabled; }

    // Reads a JSON object whose keys are the field names. A key that is absent leaves its field
    // as a new record has it (strings none, numbers 0, bools false). Throws std::runtime_error
    // naming the field when the text is not a JSON object or a field has the wrong type.
    static ZorGmGameSettings FromJson(const std::string& text);
    std::string ToJson() const;

    // The merge rule: strings only when the server's is not none, the minimum client version
    // only when it is not 0, the bools always. PersistentProgressEnabled is kept.
    void CopyFrom(const ZorGmGameSettings& server);

private:
    static const std::string& Or(const std::optional<std::string>& s);
};

}  // namespace ZorbetGM
