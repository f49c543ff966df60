/*
 * Shows the result of a level and pays out its coins. Open checks the parameters, runs SetUp on
 * the first opening only, fills the texts in UpdatePanel and drops the top area; then the shrunk
 * elements grow, and their completion unlocks the buttons. With ads available, a swinging needle
 * picks a multiplier and keeps _resultEarnedAmount up to date. Claim and reject lock the buttons,
 * count the text down and leave through ExitWithCoinFlight, which credits the player and later
 * calls OnCompleted. OnClosed restores the starting scales and position for the next opening.
 */
#include "game/screens/GameOverPanel.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/UiTweens.h"
#include "foundation/CoroutineController.h"
#include "game/screens/KiloFormatter.h"
#include "game/screens/ScreenRandom.h"
#include "game/stats/PlayerData.h"

namespace Game::Scripts::UI {

using Helpers::KiloFormatter;
using Models::PlayerData;

namespace {
// Accepts null, so optional references can be passed straight in.
void SetActive(Engine::Component* c, bool active) {
    if (c) c->GetSceneObject().SetActive(active);
}
}  // namespace

void GameOverPanel::Serialize(Engine::FieldVisitor& v) {
    PanelView::Serialize(v);
    v.Field("_victoryEmoji", _victoryEmoji);
    v.Field("_defeatEmoji", _defeatEmoji);
    v.Field("_multiplierFields", _multiplierFields);
    v.Field("_topArea", _topArea);
    v.Field("_currencyElement", _currencyElement);
    v.Field("_emojiArea", _emojiArea);
    v.Field("_levelCompleteMessage", _levelCompleteMessage);
    v.Field("_emojiBackground", _emojiBackground);
    v.Field("_emojiImage", _emojiImage);
    v.Field("_movingCoin", _movingCoin);
    v.Field("_rejectButton", _rejectButton);
    v.Field("_multipliedAmountText", _multipliedAmountText);
    v.Field("_uiGroupWithAd", _uiGroupWithAd);
    v.Field("_uiGroupWithNoAd", _uiGroupWithNoAd);
    v.Field("_leaderboardTableElement", _leaderboardTableElement);
    v.Field("_isLeaderboardActive", _isLeaderboardActive);
    v.Field("_adsAvailable", _adsAvailable);
    v.Field("_shrinkedElements", _shrinkedElements);
}

void GameOverPanel::OnDestroy() {
    _claimSub.Reset();
    _rejectSub.Reset();
    // The background spin loops without end, so it has to be stopped by its handle.
    _emojiBackgroundTweener.Kill();
}

// Failure is tested first, so a lost tutorial reads "TRY AGAIN"; the level number appears only for
// a success after the tutorial.
std::string GameOverPanel::EndMessage(bool isSuccess) {
    auto& data = PlayerData::Instance();
    if (!isSuccess) return "TRY\nAGAIN";
    if (!data.TutorialPlayed()) return "TUTORIAL\nCOMPLETED!";
    return "LEVEL " + std::to_string(data.PlayerLevel()) + "\nCOMPLETED!";
}

void GameOverPanel::Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> panelParams) {
    auto params = std::dynamic_pointer_cast<Models::GameOverPanelParams>(panelParams);
    if (!params) {
        logger.Debug("Panel params required for opening the GameOverPanel.");
        return;
    }
    _params = params;
    // An amount of -1 asks for a random one, always a multiple of ten: a draw of 137 gives 1370.
    // It is written into the shared parameters, so the caller's object carries it too.
    if (_params->EarnedCoin == -1) _params->EarnedCoin = Helpers::ScreenRandom::Range(100, 200) * 10;
    // SetUp must come before UpdatePanel, which uses the claim button and amount text chosen
    // there. It must run once, as a repeat would add the same elements to the shrink list again.
    if (_isFirstOpen) {
        _isFirstOpen = false;
        SetUp();
    }
    UpdatePanel();
    PanelView::Open(std::move(panelParams));
}

// Hides the element by scale and remembers it, for ExpandShrinkedElements to grow and OnClosed to
// hide again. The list is also serialized, so it may already hold entries.
void GameOverPanel::AddToShrinkList(Engine::Transform* element) {
    if (!element) return;
    element->SetLocalScale(Engine::Vec3::Zero());
    _shrinkedElements.emplace_back(element);
}

void GameOverPanel::SetUp() {
    Engine::ObjectRef<GameOverPanel> self(this);
    // 1. Claim button.
    _claimButton = _adsAvailable ? _uiGroupWithAd.ClaimButton : _uiGroupWithNoAd.ClaimButton;
    if (_claimButton) {
        // Copied into the listener, so the route of a click is fixed at set-up, like the choice of
        // button group.
        bool ads = _adsAvailable;
        _claimSub = _claimButton->OnClick().Listen([self, ads] {
            if (!self) return;
            if (ads) self->RequestRewardedVideo();
            else self->OnClaimButtonClicked();
        });
        AddToShrinkList(&_claimButton->GetTransform());
    }
    // 2. Reject button.
    if (_rejectButton) {
        _rejectButton->GetSceneObject().SetActive(_adsAvailable);
        if (_adsAvailable) {
            _rejectSub = _rejectButton->OnClick().Listen([self] {
                if (self) self->OnRejectButtonClicked();
            });
            // Kept out of the shrink list because this button appears later than the rest. With
            // the leaderboard on, its delay starts only after the table's animation.
            _rejectButton->GetTransform().SetLocalScale(Engine::Vec3::Zero());
            if (!_isLeaderboardActive) ShowRejectButtonLater();
        }
    }
    // 3. Group.
    if (_adsAvailable) {
        AddToShrinkList(_uiGroupWithAd.MultiplierArea.Get());
        AddToShrinkList(_uiGroupWithAd.EarnedAmountArea.Get());
        if (_uiGroupWithAd.GroupMainObject) _uiGroupWithAd.GroupMainObject->SetActive(true);
    } else {
        AddToShrinkList(_uiGroupWithNoAd.EarnedAmountArea.Get());
        if (_uiGroupWithNoAd.GroupMainObject) _uiGroupWithNoAd.GroupMainObject->SetActive(true);
    }
    // 4. Coin counter and the group's text.
    if (_currencyElement) AddToShrinkList(&_currencyElement->GetTransform());
    _earnedAmountText = _adsAvailable ? _uiGroupWithAd.EarnedAmountText : _uiGroupWithNoAd.EarnedAmountText;
    // 5. Field labels.
    if (_adsAvailable)
        for (auto& field : _multiplierFields)
            if (field.FieldText) field.FieldText->SetText("x" + std::to_string(field.MultiplierValue));
    // 6. End message.
    if (_levelCompleteMessage) AddToShrinkList(&_levelCompleteMessage->GetTransform());
    // 7. Table or emoji.
    if (_isLeaderboardActive) {
        if (auto* table = _leaderboardTableElement.Get()) {
            if (auto* rt = table->GetComponent<Engine::RectTransform>())
                rt->SetAnchoredPosition(_adsAvailable ? Engine::Vec2{0, 165} : Engine::Vec2{0, 50});
            table->GetSceneObject().SetActive(true);
            table->Initialize();
        }
    } else if (_emojiArea) {
        _emojiArea->SetAnchoredPosition(_adsAvailable ? Engine::Vec2{0, 150} : Engine::Vec2{0, 50});
        _emojiArea->GetSceneObject().SetActive(true);
        AddToShrinkList(&_emojiArea->GetTransform());
    }
    // 8. Coin flight start.
    if (_movingCoin)
        _movingCoin->SetInitialTransform(_adsAvailable ? _uiGroupWithAd.InitialCoinTransform.Get()
                                                       : _uiGroupWithNoAd.InitialCoinTransform.Get());
}

void GameOverPanel::UpdatePanel() {
    // Locked while the panel is still coming in; the growth of the shrunk elements unlocks it.
    SetPlayerInteraction(false);
    const std::int32_t earned = _params->EarnedCoin;
    if (_earnedAmountText) _earnedAmountText->SetText("+" + std::to_string(earned));
    // Starts the payout at the plain earnings, which is what a claim pays when no needle
    // multiplies it.
    _resultEarnedAmount = earned;
    if (_multipliedAmountText) _multipliedAmountText->SetText(KiloFormatter::KiloFormat(earned));
    if (_levelCompleteMessage) _levelCompleteMessage->SetText(EndMessage(_params->IsSuccess));
    if (_adsAvailable) StartGauge();
    if (_isLeaderboardActive) UpdateLeaderboard();
    else UpdateEmoji();
    // Brings back what ExitWithCoinFlight hid at the end of an earlier showing.
    SetActive(_uiGroupWithAd.MultiplierArea.Get(), true);
    SetActive(_claimButton.Get(), true);
    if (_adsAvailable) SetActive(_rejectButton.Get(), true);
    PlayTopPanelAnimation();
}

// Payout and label change together, so the amount credited on exit matches the one shown.
void GameOverPanel::UpdateEarnedAmount(std::int32_t amount) {
    _resultEarnedAmount = amount;
    if (_multipliedAmountText) _multipliedAmountText->SetText(KiloFormatter::KiloFormat(amount));
}

void GameOverPanel::UpdateMultiplierElement() {
    if (_adsAvailable) StartGauge();
}

void GameOverPanel::UpdateLeaderboard() {
    if (auto* table = _leaderboardTableElement.Get()) table->UpdateLeaderboard();
}

// With ads, the needle follows the lock: disabling stops it, so it no longer changes the amount
// once a button has been pressed.
void GameOverPanel::SetPlayerInteraction(bool enabled) {
    if (_adsAvailable) {
        if (enabled) StartGauge();
        else StopGauge();
    }
    if (_claimButton) _claimButton->SetInteractable(enabled);
    if (_rejectButton) _rejectButton->SetInteractable(enabled);
}

void GameOverPanel::StopGauge() {
    if (auto* needle = _uiGroupWithAd.MultiplierGauge.Get()) Engine::Tweens::Kill(&needle->GetTransform());
}

void GameOverPanel::StartGauge() {
    auto* needle = _uiGroupWithAd.MultiplierGauge.Get();
    if (!needle) return;
    // This method is called several times while the panel opens, so the old swing is removed
    // first; two tweens would otherwise fight over the needle.
    Engine::Tweens::Kill(&needle->GetTransform());
    Engine::Vec2 start = _uiGroupWithAd.MultiplierGaugeStartPos ? _uiGroupWithAd.MultiplierGaugeStartPos->AnchoredPosition()
                                                                : needle->AnchoredPosition();
    // Without an end marker the needle stays at its start.
    Engine::Vec2 end = _uiGroupWithAd.MultiplierGaugeEndPos ? _uiGroupWithAd.MultiplierGaugeEndPos->AnchoredPosition()
                                                            : start;
    needle->SetAnchoredPosition(start);
    Engine::ObjectRef<GameOverPanel> self(this);
    Engine::Tweens::AnchorPos(*needle, end, 0.6f, true)
        .SetEase(Engine::Ease::Linear)
        .SetLoops(-1, Engine::LoopType::Yoyo)
        .SetUpdate(Engine::UpdateType::Realtime)
        .OnUpdate([self] {
            if (self) self->OnGaugeMoved();
        });
}

// Takes the first field lying to the right of the needle, so the list must run from left to right.
// With x2, x3 and x5 at 100, 200 and 300, a needle at 150 gives 3, and one at 350 passes them all
// and gives the last, 5. An empty list gives 1, which leaves the earnings unchanged.
std::int32_t GameOverPanel::MultiplierUnderNeedle() const {
    if (_multiplierFields.empty()) return 1;
    auto* needle = _uiGroupWithAd.MultiplierGauge.Get();
    float x = needle ? needle->GetTransform().Position().x : 0;
    for (const auto& field : _multiplierFields)
        if (field.Field && field.Field->GetTransform().Position().x > x) return field.MultiplierValue;
    return _multiplierFields.back().MultiplierValue;
}

void GameOverPanel::OnGaugeMoved() {
    if (!_params) return;
    // Multiplied in 64 bits and then clamped, so 5 times 1,000,000,000 becomes 2,147,483,647
    // instead of overflowing.
    std::int64_t amount = static_cast<std::int64_t>(MultiplierUnderNeedle()) * _params->EarnedCoin;
    UpdateEarnedAmount(static_cast<std::int32_t>(std::clamp<std::int64_t>(amount, INT32_MIN, INT32_MAX)));
}

void GameOverPanel::PlayTopPanelAnimation() {
    if (!_topArea) {
        ExpandShrinkedElements();
        return;
    }
    Engine::ObjectRef<GameOverPanel> self(this);
    // Drops the area to 0; after a close it starts from the 225 set in OnClosed. The elements grow
    // only after the drop, and after the table's animation when the leaderboard is active.
    Engine::Tweens::AnchorPosY(*_topArea, 0, TopPanelDropTime)
        .SetEase(Engine::Ease::InExpo)
        .OnComplete([self] {
            if (!self) return;
            auto* table = self->_leaderboardTableElement.Get();
            if (self->_isLeaderboardActive && table) {
                table->PlayUpdateAnimation([self] {
                    if (!self) return;
                    self->ShowRejectButtonLater();
                    self->ExpandShrinkedElements();
                });
            } else {
                self->ExpandShrinkedElements();
            }
        });
}

// Two seconds of delay and 0.25 s of growth, so the claim button has the player's attention first.
void GameOverPanel::ShowRejectButtonLater() {
    if (_rejectButton) Engine::Tweens::Scale(_rejectButton->GetTransform(), 1.0f, 0.25f).SetDelay(2.0f);
}

// Every element that finishes unlocks the buttons, and with ads restarts the needle. The unlock
// depends on these completions, so the list needs at least one live element.
void GameOverPanel::ExpandShrinkedElements() {
    Engine::ObjectRef<GameOverPanel> self(this);
    for (auto& element : _shrinkedElements) {
        if (!element) continue;
        Engine::Tweens::Scale(*element, 1.0f, ShrinkElementsExpansionTime)
            .SetEase(Engine::Ease::OutExpo)
            .OnComplete([self] {
                if (self) self->SetPlayerInteraction(true);
            });
    }
}

void GameOverPanel::UpdateEmoji() {
    const bool success = _params && _params->IsSuccess;
    if (_emojiBackground) _emojiBackground->GetSceneObject().SetActive(success);
    if (_emojiImage) _emojiImage->SetSpritePath(success ? _victoryEmoji : _defeatEmoji);
    if (success && _emojiBackground) {
        // Ends the previous spin and straightens the picture, so that reopening does not stack two
        // rotations.
        _emojiBackgroundTweener.Kill();
        _emojiBackground->SetLocalRotation(Engine::Quat::Identity());
        // A target of 360 degrees is the same orientation as 0, so the mode has to ask for the
        // full turn.
        _emojiBackgroundTweener = Engine::Tweens::LocalRotate(*_emojiBackground, {0, 0, 360}, 5.0f,
                                                              Engine::RotateMode::FastBeyond360)
                                      .SetEase(Engine::Ease::Linear)
                                      .SetLoops(-1, Engine::LoopType::Restart);
    }
}

void GameOverPanel::CountDown(Engine::Text* text, std::int32_t from, std::int32_t to, const std::string& prefix) {
    if (!text) return;
    Engine::ObjectRef<Engine::Text> ref(text);
    // Shared by both lambdas, which run long after this call returns. The text is held by
    // reference and tested, since it may be gone before the second is over.
    auto value = std::make_shared<int>(from);
    Engine::Tweens::To([value] { return *value; },
                       [ref, value, prefix](int v) {
                           *value = v;
                           if (ref) ref->SetText(prefix + KiloFormatter::KiloFormat(static_cast<std::int32_t>(v)));
                       },
                       static_cast<int>(to), 1.0f, Engine::TweenTarget(text))
        .SetEase(Engine::Ease::OutCubic)
        .SetUpdate(Engine::UpdateType::Realtime);
}

void GameOverPanel::OnClaimButtonClicked() {
    // Comes first to stop the needle, so the count and the payout below use the same amount. With
    // 1000 earned and x3, the text runs from 3000 to 0.
    SetPlayerInteraction(false);
    CountDown(_earnedAmountText.Get(), _resultEarnedAmount, 0, "");
    ExitWithCoinFlight();
}

void GameOverPanel::OnRejectButtonClicked() {
    SetPlayerInteraction(false);
    // Drops the multiplier before the amount is read: 1200 earned under x3 goes from 3600 back to
    // 1200. The needle is already stopped, so it cannot overwrite this.
    if (_params) UpdateEarnedAmount(_params->EarnedCoin);
    CountDown(_earnedAmountText.Get(), _resultEarnedAmount, 0, "");
    ExitWithCoinFlight();
}

void GameOverPanel::ExitWithCoinFlight() {
    SetActive(_uiGroupWithAd.MultiplierArea.Get(), false);
    SetActive(_claimButton.Get(), false);
    SetActive(_rejectButton.Get(), false);
    // The amount and the parameters are copied, because the coin flight and the delay end later
    // and must not depend on the panel's state by then.
    const std::int32_t coin = _resultEarnedAmount;
    auto params = _params;
    auto credit = [coin] {
        auto& data = PlayerData::Instance();
        // Added in 64 bits and clamped, so a balance near the 32-bit limit stays at the limit
        // instead of wrapping to a negative one.
        std::int64_t total = static_cast<std::int64_t>(data.CurrencyAmount()) + coin;
        data.SetCurrencyAmount(static_cast<std::int32_t>(std::clamp<std::int64_t>(total, INT32_MIN, INT32_MAX)));
    };
    // Waits one second more before reporting completion; the parameters are held by the callback,
    // so they stay alive until then.
    auto finish = [params] {
        ZorbetCoroutine::CoroutineController::DoAfterGivenTime(
            1.0f,
            [params] {
                if (params && params->OnCompleted) params->OnCompleted();
            },
            std::nullopt, false, false);
    };
    if (_movingCoin && !_movingCoin->Coins().empty()) {
        _movingCoin->Move(credit, finish);
    } else {
        // Without coins to fly the reward is still paid and the panel still finishes.
        credit();
        finish();
    }
}

// Runs OnClosed directly after the base close, so the panel is reset at once.
void GameOverPanel::Close() {
    ContentBase::Close();
    OnClosed();
}

void GameOverPanel::OnClosed() {
    PanelView::OnClosed();
    if (_isLeaderboardActive)
        if (auto* table = _leaderboardTableElement.Get()) table->Reset();
    for (auto& element : _shrinkedElements)
        if (element) element->SetLocalScale(Engine::Vec3::Zero());
    // Parks the top area where the next opening's drop begins.
    if (_topArea) _topArea->SetAnchoredPosition({0, 225});
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::GameOverPanel);
