/*
 * Moves and numbers single rows of the league table, and switches the images of the league badges.
 * SetData fills a row; StartMoving then sets up a downward scroll that Update carries out frame by
 * frame, raising SentToTop after a wrap so that a listener can refill the row. The player's row
 * differs: it is drawn outside the mask, has an outer frame, and its number is tweened instead of
 * set at once. Reset stops both the scroll and the number tween.
 */
#include "game/screens/LeaderboardCompetitorElement.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"

namespace CpiTemplate::ZorbetFakeLeaderboard::UI {

namespace {
void Show(const Engine::ObjectRef<Engine::Image>& image, bool visible) {
    if (image) image->GetSceneObject().SetActive(visible);
}
}  // namespace

void LeaderboardCompetitorElement::Serialize(Engine::FieldVisitor& v) {
    v.Field("_playerNameText", _playerNameText);
    v.Field("_playerPositionText", _playerPositionText);
    v.Field("_background", _background);
    v.Field("_outerFrame", _outerFrame);
    v.Field("_countryFlag", _countryFlag);
    v.Field("_selfRectTransform", _selfRectTransform);
    v.Field("_outerFrameForFirstPosition", _outerFrameForFirstPosition);
    v.Field("_outerFrameForNonFirstPosition", _outerFrameForNonFirstPosition);
    v.Field("Position", Position);
    v.Field("IsPlayer", IsPlayer);
}

// Remembers where the row was laid out, because scrolling overwrites the anchored position and
// Reset has to return to it.
void LeaderboardCompetitorElement::Awake() {
    if (!_selfRectTransform) _selfRectTransform.Reset(GetComponent<Engine::RectTransform>());
    if (_selfRectTransform) _initialAnchorPosition = _selfRectTransform->AnchoredPosition();
}

void LeaderboardCompetitorElement::ShowPosition(std::int32_t position) {
    if (_playerPositionText) _playerPositionText->SetText("#" + std::to_string(position));
}

void LeaderboardCompetitorElement::SetData(const std::string& name, std::int32_t position, const std::string& flag) {
    Position = position;
    if (_playerNameText) _playerNameText->SetText(name);
    if (_countryFlag) _countryFlag->SetSpritePath(flag);
    ShowPosition(position);
}

// The player's row is unmasked so that it can grow past the table's edge; all other rows stay
// clipped.
void LeaderboardCompetitorElement::SetIsPlayer(bool isPlayer) {
    SetElementMask(!isPlayer);
    IsPlayer = isPlayer;
}

void LeaderboardCompetitorElement::SetElementMask(bool isOpen) {
    // The whole row follows its frame and background, so that the enlarged player row is drawn
    // in one piece.
    for (Engine::Graphic* g : GetSceneObject().GetComponentsInChildren<Engine::Graphic>(true)) g->SetMaskable(isOpen);
}

// Depends on IsPlayer, so SetIsPlayer has to be called before it when a row changes roles.
void LeaderboardCompetitorElement::SetOuterFrame(bool isFirstPosition) {
    if (!IsPlayer) {
        Show(_outerFrame, false);
        return;
    }
    Show(_outerFrame, true);
    if (_outerFrame)
        _outerFrame->SetSpritePath(isFirstPosition ? _outerFrameForFirstPosition : _outerFrameForNonFirstPosition);
}

// Other rows take the new number immediately and ignore the duration. The player's row steps
// through the whole numbers in between, writing each to Position as well as to the text, so
// Position is only final when the tween ends.
void LeaderboardCompetitorElement::UpdatePosition(std::int32_t newPosition, float duration) {
    if (!IsPlayer) {
        Position = newPosition;
        ShowPosition(newPosition);
        return;
    }
    Engine::ObjectRef<LeaderboardCompetitorElement> self(this);
    // The callbacks hold an ObjectRef and test it, since the tween may still run when the row is
    // gone. The tween's target is the row, which lets Reset kill it.
    Engine::Tweens::To([self] { return self ? static_cast<int>(self->Position) : 0; },
                       [self](int value) {
                           if (!self) return;
                           self->Position = value;
                           self->ShowPosition(value);
                       },
                       static_cast<int>(newPosition), duration, Engine::TweenTarget(this))
        .SetEase(Engine::Ease::Linear);
}

void LeaderboardCompetitorElement::StartMoving(float moveAmount, float duration, float lowerBound, float upperBound) {
    _lowerBoundYAxisPosition = lowerBound;
    _upperBoundYAxisPosition = upperBound;
    _targetedMoveTime = duration;
    // Distance is turned into a constant speed: 600 units in 2 s gives 300 units per second. A
    // zero duration skips the division and is handled below.
    _moveSpeed = duration > 0 ? moveAmount / duration : 0;
    _totalMoveTime = 0;
    _isMoving = true;
    if (duration <= 0 && _selfRectTransform) {
        // No time to move in: the whole distance at once.
        Engine::Vec2 p = _selfRectTransform->AnchoredPosition();
        p.y -= moveAmount;
        // Each pass lifts the row by the height of the strip, keeping the overshoot: with bounds
        // -300 and 300, -350 becomes 250. The bounds test prevents an endless loop when the strip
        // has no height.
        while (p.y <= _lowerBoundYAxisPosition && upperBound > lowerBound) {
            p.y = _upperBoundYAxisPosition - (_lowerBoundYAxisPosition - p.y);
            _selfRectTransform->SetAnchoredPosition({0, p.y});
            SentToTop.Raise(*this);
        }
        _selfRectTransform->SetAnchoredPosition({0, p.y});
        _isMoving = false;
        SetElementMask(true);
    }
}

void LeaderboardCompetitorElement::Update() {
    if (!_isMoving || !_selfRectTransform) return;
    if (_totalMoveTime < _targetedMoveTime) {
        float dt = Engine::Time::DeltaTime();
        // The last step is cut to the time left, so the distance covered does not depend on the
        // frame rate.
        if (_totalMoveTime + dt > _targetedMoveTime) dt = _targetedMoveTime - _totalMoveTime;
        _totalMoveTime += dt;
        Engine::Vec2 p = _selfRectTransform->AnchoredPosition();
        p.y -= _moveSpeed * dt;
        p.x = 0;
        if (p.y <= _lowerBoundYAxisPosition) {
            p.y = _upperBoundYAxisPosition - (_lowerBoundYAxisPosition - p.y);
            // The row is already at its new place when listeners hear of the wrap.
            _selfRectTransform->SetAnchoredPosition(p);
            SentToTop.Raise(*this);
        } else {
            _selfRectTransform->SetAnchoredPosition(p);
        }
    }
    // Tested after the step, so the row stops and is clipped again in the same frame in which its
    // time runs out.
    if (_totalMoveTime >= _targetedMoveTime) {
        _isMoving = false;
        _totalMoveTime = 0;
        SetElementMask(true);
    }
}

// Position, texts and mask keep their values; SetData and SetIsPlayer renew them.
void LeaderboardCompetitorElement::Reset() {
    _isMoving = false;
    _totalMoveTime = 0;
    Engine::Tweens::Kill(this);
    if (_selfRectTransform) _selfRectTransform->SetAnchoredPosition(_initialAnchorPosition);
}

void LeaderboardLeagueIndicatorElement::Serialize(Engine::FieldVisitor& v) {
    v.Field("_background", _background);
    v.Field("_outerFrame", _outerFrame);
    v.Field("_disabledCupImage", _disabledCupImage);
    v.Field("_enabledCupImage", _enabledCupImage);
    v.Field("LeagueName", LeagueName);
}

void LeaderboardLeagueIndicatorElement::SetState(LeagueIndicatorState state) {
    _state = state;
    // Everything is hidden first, so each state below only names what it shows and nothing is left
    // over from the previous one.
    Show(_background, false);
    Show(_enabledCupImage, false);
    Show(_disabledCupImage, false);
    Show(_outerFrame, false);
    switch (state) {
        case LeagueIndicatorState::Passed:
            Show(_enabledCupImage, true);
            break;
        case LeagueIndicatorState::Current:
            Show(_background, true);
            Show(_enabledCupImage, true);
            Show(_outerFrame, true);
            break;
        case LeagueIndicatorState::Locked:
            Show(_disabledCupImage, true);
            break;
    }
}

}  // namespace CpiTemplate::ZorbetFakeLeaderboard::UI

TW_REGISTER_COMPONENT(CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardCompetitorElement);
TW_REGISTER_COMPONENT(CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardLeagueIndicatorElement);
