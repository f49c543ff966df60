// GameOverPanel: the page shown when a level ends. It says whether the level was won, shows the
// coin reward (with the multiplier gauge when ads are available), the league table or an emoji,
// and, when the player leaves, flies the coins into the coin counter, credits them at the first
// coin and calls the opening record's OnCompleted one second after the last.
//
// Two switches of the scene select the layout and are never changed by code: _adsAvailable (the
// ad group with gauge, ad claim and reject button, else the non-ad group with a plain claim
// button) and _isLeaderboardActive (the league table, else the emoji area).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/tween/Tween.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "foundation/ZorLog.h"
#include "game/screens/GameOverPanelParams.h"
#include "game/screens/LeaderboardTableElement.h"
#include "game/screens/MovingCoinAnimator.h"
#include "navigation/PanelView.h"

namespace Game::Scripts::UI {

struct MultiplierField {
    Engine::ObjectRef<Engine::RectTransform> Field;
    Engine::ObjectRef<Engine::Text> FieldText;
    std::int32_t MultiplierValue = 1;
    void Serialize(Engine::FieldVisitor& v) {
        v.Field("Field", Field);
        v.Field("FieldText", FieldText);
        v.Field("MultiplierValue", MultiplierValue);
    }
};

struct AdGroup {
    Engine::ObjectRef<Engine::Transform> MultiplierArea;
    Engine::ObjectRef<Engine::Transform> EarnedAmountArea;
    Engine::ObjectRef<Engine::SceneObject> GroupMainObject;
    Engine::ObjectRef<Engine::Text> EarnedAmountText;
    Engine::ObjectRef<Engine::Button> ClaimButton;
    Engine::ObjectRef<Engine::RectTransform> MultiplierGauge;
    Engine::ObjectRef<Engine::RectTransform> MultiplierGaugeStartPos;
    Engine::ObjectRef<Engine::RectTransform> MultiplierGaugeEndPos;
    Engine::ObjectRef<Engine::Transform> InitialCoinTransform;
    void Serialize(Engine::FieldVisitor& v) {
        v.Field("MultiplierArea", MultiplierArea);
        v.Field("EarnedAmountArea", EarnedAmountArea);
        v.Field("GroupMainObject", GroupMainObject);
        v.Field("EarnedAmountText", EarnedAmountText);
        v.Field("ClaimButton", ClaimButton);
        v.Field("MultiplierGauge", MultiplierGauge);
        v.Field("MultiplierGaugeStartPos", MultiplierGaugeStartPos);
        v.Field("MultiplierGaugeEndPos", MultiplierGaugeEndPos);
        v.Field("InitialCoinTransform", InitialCoinTransform);
    }
};

struct NonAdGroup {
    Engine::ObjectRef<Engine::Transform> EarnedAmountArea;
    Engine::ObjectRef<Engine::SceneObject> GroupMainObject;
    Engine::ObjectRef<Engine::Button> ClaimButton;
    Engine::ObjectRef<Engine::Text> EarnedAmountText;
    Engine::ObjectRef<Engine::Transform> InitialCoinTransform;
    void Serialize(Engine::FieldVisitor& v) {
        v.Field("EarnedAmountArea", EarnedAmountArea);
        v.Field("GroupMainObject", GroupMainObject);
        v.Field("ClaimButton", ClaimButton);
        v.Field("EarnedAmountText", EarnedAmountText);
        v.Field("InitialCoinTransform", InitialCoinTransform);
    }
};

class GameOverPanel : public ZorbetNavigation::Models::PanelView {
public:
    static constexpr float TopPanelDropTime = 0.35f;
    static constexpr float ShrinkElementsExpansionTime = 0.2f;

    std::string TypeName() const override { return "GameOverPanel"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnDestroy() override;

    using PanelView::Open;
    void Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> panelParams) override;
    void Close() override;
    void OnClosed() override;

    // The league table (read by the debug options).
    CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardTableElement* LeaderboardTableElement() const {
        return _leaderboardTableElement.Get();
    }
    std::int32_t ResultEarnedAmount() const { return _resultEarnedAmount; }
    void SetResultEarnedAmount(std::int32_t amount) { UpdateEarnedAmount(amount); }
    void UpdateEarnedAmount(std::int32_t amount);

    void UpdateMultiplierElement();
    void UpdateLeaderboard();
    // Hooks of the ad-backed claim; no ad layer exists, so they do nothing.
    void RequestRewardedVideo() {}
    void OnAdResulted(bool /*isRewardedWatched*/) {}

    void OnClaimButtonClicked();
    void OnRejectButtonClicked();

    bool AdsAvailable() const { return _adsAvailable; }
    bool IsLeaderboardActive() const { return _isLeaderboardActive; }
    const std::shared_ptr<Models::GameOverPanelParams>& CurrentParams() const { return _params; }
    const std::vector<Engine::ObjectRef<Engine::Transform>>& ShrinkedElements() const { return _shrinkedElements; }
    Engine::Button* ClaimButton() const { return _claimButton.Get(); }
    Engine::Button* RejectButton() const { return _rejectButton.Get(); }
    Engine::Text* EarnedAmountText() const { return _earnedAmountText.Get(); }
    Engine::Text* MultipliedAmountText() const { return _multipliedAmountText.Get(); }
    Engine::Text* LevelCompleteMessage() const { return _levelCompleteMessage.Get(); }
    // The multiplier of the field under the needle's current world x.
    std::int32_t MultiplierUnderNeedle() const;

    // The end message for a level won or lost, for the player's progress.
    static std::string EndMessage(bool isSuccess);

private:
    void SetUp();
    void UpdatePanel();
    void SetPlayerInteraction(bool enabled);
    void StartGauge();
    void StopGauge();
    void OnGaugeMoved();
    void PlayTopPanelAnimation();
    void ExpandShrinkedElements();
    void AddToShrinkList(Engine::Transform* element);
    void UpdateEmoji();
    void CountDown(Engine::Text* text, std::int32_t from, std::int32_t to, const std::string& prefix);
    void ExitWithCoinFlight();
    void ShowRejectButtonLater();

    ZorbetLog::ZorLog logger{"GameOverPanel", ZorbetLog::DebugLevels::Debug};
    std::string _victoryEmoji;
    std::string _defeatEmoji;
    std::vector<MultiplierField> _multiplierFields;
    Engine::ObjectRef<Engine::RectTransform> _topArea;
    Engine::ObjectRef<Engine::RectTransform> _currencyElement;
    Engine::ObjectRef<Engine::RectTransform> _emojiArea;
    Engine::ObjectRef<Engine::Text> _levelCompleteMessage;
    Engine::ObjectRef<Engine::Transform> _emojiBackground;
    Engine::ObjectRef<Engine::Image> _emojiImage;
    Engine::ObjectRef<MovingCoinAnimator> _movingCoin;
    Engine::ObjectRef<Engine::Button> _rejectButton;
    Engine::ObjectRef<Engine::Text> _multipliedAmountText;
    AdGroup _uiGroupWithAd;
    NonAdGroup _uiGroupWithNoAd;
    Engine::ObjectRef<CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardTableElement> _leaderboardTableElement;
    bool _isLeaderboardActive = true;
    bool _adsAvailable = false;
    std::vector<Engine::ObjectRef<Engine::Transform>> _shrinkedElements;
    std::shared_ptr<Models::GameOverPanelParams> _params;
    Engine::ObjectRef<Engine::Text> _earnedAmountText;
    Engine::ObjectRef<Engine::Button> _claimButton;
    Engine::Tween _emojiBackgroundTweener;
    bool _isSuccess = false;
    bool _isFirstOpen = true;
    std::int32_t _resultEarnedAmount = 0;

    Engine::Subscription _claimSub;
    Engine::Subscription _rejectSub;
};

}  // namespace Game::Scripts::UI
