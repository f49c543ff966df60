/*
 * Runs the player's climb through the league table. UpdateLeaderboard reads the stored rank,
 * promotes the player if the last league was won, draws the number of places to gain and has the
 * frame lay out its rows. PlayUpdateAnimation then stores the new rank and starts the frame's
 * sequence: the player's row grows, stays in place while the others scroll down past it, and
 * shrinks back. During the scroll LateUpdate numbers the rows from their places on the screen. The
 * end is reported through OrderingCompleted, which the table passes on as ProgressUpdateCompleted.
 */
#include "game/screens/LeaderboardTableElement.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/tween/Tween.h"
#include "game/screens/ScreenRandom.h"
#include "game/stats/PlayerData.h"

namespace CpiTemplate::ZorbetFakeLeaderboard::UI {

using Game::Scripts::Models::PlayerData;
using Game::Scripts::Models::StatKeys;

// ---------------------------------------------------------------- frame

void LeaderboardCompetitorsFrame::Serialize(Engine::FieldVisitor& v) {
    v.Field("_database", _database);
    v.Field("_selfRectTransform", _selfRectTransform);
    v.Field("_competitorElements", _competitorElements);
    v.Field("_reorderingTime", _reorderingTime);
    v.Field("_isActiveSort", _isActiveSort);
}

// The old subscriptions are dropped first, so a second call cannot make a row report its wrap
// twice.
void LeaderboardCompetitorsFrame::Awake() {
    _rowSubs.Clear();
    Engine::ObjectRef<LeaderboardCompetitorsFrame> self(this);
    for (auto& row : _competitorElements) {
        if (!row) continue;
        _rowSubs.Add(row->SentToTop.Listen([self](LeaderboardCompetitorElement& r) {
            if (self) self->OnSentToTop(r);
        }));
    }
}

// A row that wraps from bottom to top turns into a better-placed competitor: its number drops by
// the row count, so with 5 rows number 14 comes back as 9.
void LeaderboardCompetitorsFrame::OnSentToTop(LeaderboardCompetitorElement& row) {
    std::string name = _database ? _database->GetName(false) : std::string();
    std::string flag = _database ? _database->GetFlag(false) : std::string();
    row.SetData(name, row.Position - static_cast<std::int32_t>(_competitorElements.size()), flag);
}

// The strip is twice the gap high and holds one slot per row, so each place gained is worth one
// slot. With 5 rows and 10 places every row travels two full strips. The empty check avoids a
// division by zero.
float LeaderboardCompetitorsFrame::MovementAmount() const {
    if (_competitorElements.empty()) return 0;
    return static_cast<float>(_progressAmount) * (2 * BottomToTopTransferringGap) /
           static_cast<float>(_competitorElements.size());
}

// Lays the rows out as they stand before the climb, while the frame image already depends on the
// rank after it.
void LeaderboardCompetitorsFrame::SetCompetitors(std::int32_t current, std::int32_t progressAmount) {
    _progressAmount = progressAmount;
    _playerNewPosition = current - progressAmount;
    // The player gets the second row (index 1) when the climb ends at rank 1 or 2, and the third
    // (index 2) for any later rank.
    _playerArrayPosition = std::clamp(current - progressAmount, 2, 3) - 1;
    for (std::size_t j = 0; j < _competitorElements.size(); ++j) {
        auto& row = _competitorElements[j];
        if (!row) continue;
        bool isPlayer = static_cast<int>(j) == _playerArrayPosition;
        if (isPlayer) {
            _playerElement = row;
            // As the last sibling the player's row is drawn over the rows that scroll past it.
            row->GetTransform().SetAsLastSibling();
        }
        row->SetElementMask(!isPlayer);
        row->SetIsPlayer(isPlayer);
        row->SetOuterFrame(_playerNewPosition == 1);
        std::string name = _database ? _database->GetName(isPlayer) : std::string(isPlayer ? "YOU" : "");
        std::string flag = _database ? _database->GetFlag(isPlayer) : std::string();
        // Numbers run on from the player's row: with current rank 12 and the player at index 2,
        // five rows get 10, 11, 12, 13 and 14.
        row->SetData(name, current + static_cast<std::int32_t>(j) - _playerArrayPosition, flag);
    }
}

void LeaderboardCompetitorsFrame::UpdateProgress(std::int32_t current, float movementTime, std::int32_t progressAmount) {
    _reorderingTime = movementTime;
    _progressAmount = progressAmount;
    SetCompetitors(current, progressAmount);
}

// Starts the scroll of every row but the player's. Whole rounds of the strip treat all rows alike;
// the remainder decides which rows pass the player once more.
void LeaderboardCompetitorsFrame::MoveOtherRows() {
    int count = static_cast<int>(_competitorElements.size());
    if (count == 0) return;
    int r = _progressAmount % count;
    for (int j = 0; j < count; ++j) {
        if (j == _playerArrayPosition) continue;
        auto& row = _competitorElements[static_cast<std::size_t>(j)];
        if (!row) continue;
        // Counts the slots from the player's row upwards, going round the strip. With 5 rows, the
        // player at index 2 and 7 places, the remainder is 2: indices 1 and 0 have distances 1 and
        // 2 and get the margin, while 4 and 3 have distances 3 and 4 and do not.
        int d = _playerArrayPosition - j;
        if (d < 0) d += count;
        int margin = d <= r ? 1 : 0;
        // A row overtaken in the remainder falls back one rank and moves one unit further, to
        // clear the slot that the player's row occupies.
        row->UpdatePosition(row->Position + margin, 0);
        row->StartMoving(MovementAmount() + static_cast<float>(margin) * OneUnitMovementAmount, _reorderingTime,
                         -BottomToTopTransferringGap, BottomToTopTransferringGap);
    }
}

// Needs SetCompetitors to have chosen the player's row. Without one the callback runs at once and
// OrderingCompleted is not raised.
void LeaderboardCompetitorsFrame::ReorderCompetitors(std::function<void()> onSequenceCompleted) {
    auto* player = _playerElement.Get();
    if (!player) {
        if (onSequenceCompleted) onSequenceCompleted();
        return;
    }
    Engine::ObjectRef<LeaderboardCompetitorsFrame> self(this);
    Engine::ObjectRef<LeaderboardCompetitorElement> playerRef(player);
    Engine::Transform& t = player->GetTransform();
    Engine::Sequence sequence = Engine::Tweens::NewSequence();
    // The climb starts only when the row has finished growing. The starting rank and the count of
    // passed rows are set before the rows move, because LateUpdate works from them.
    sequence.Append(Engine::Tweens::Scale(t, CompetitorElementScaleAmount, CompetitorElementScaleTime)
                        .SetEase(Engine::Ease::Linear)
                        .OnComplete([self, playerRef] {
                            if (!self || !playerRef) return;
                            self->_reorderFrom = playerRef->Position;
                            self->_passed = 0;
                            self->_rowsAbove.clear();
                            self->_reordering = true;
                            playerRef->UpdatePosition(self->_playerNewPosition, self->_reorderingTime);
                            self->MoveOtherRows();
                        }));
    // The delay lasts as long as the scroll, so the row stays enlarged until the others have
    // stopped. The duration is read here and again when the climb begins, so it should not change
    // in between.
    sequence.Append(Engine::Tweens::Scale(t, 1.0f, CompetitorElementScaleTime)
                        .SetEase(Engine::Ease::Linear)
                        .SetDelay(_reorderingTime)
                        .OnComplete([self, playerRef] {
                            if (!self) return;
                            // Cleared first, so that LateUpdate no longer overwrites the texts.
                            // The rows then return to the numbers held in Position, replacing
                            // those derived from the screen.
                            self->_reordering = false;
                            for (auto& row : self->_competitorElements)
                                if (row) row->ShowPosition(row->Position);
                            self->OrderingCompleted.Raise();
                            if (playerRef) playerRef->SetElementMask(true);
                        }));
    // Makes the frame the target, which is how Reset finds the sequence to kill it.
    sequence.SetTarget(Engine::TweenTarget(this));
    sequence.OnComplete([cb = std::move(onSequenceCompleted)] {
        if (cb) cb();
    });
}

// While the rows scroll, the displayed numbers come from what is seen, not from Position, so the
// player's number changes just as a row goes by. Only texts are written here.
void LeaderboardCompetitorsFrame::LateUpdate() {
    auto* player = _playerElement.Get();
    if (!_reordering || !player || !player->Rect()) return;
    const float playerY = player->Rect()->AnchoredPosition().y;
    // After the list was cleared the previous heights are all 0, so the first frame of a climb
    // cannot count a pass.
    _rowsAbove.resize(_competitorElements.size(), 0.0f);
    std::vector<float> above(_competitorElements.size(), 0.0f);
    for (std::size_t i = 0; i < _competitorElements.size(); ++i) {
        auto& row = _competitorElements[i];
        if (!row || row.Get() == player || !row->Rect()) continue;
        // Height above the player's row in row units: 1 is one row up, negative values lie below.
        above[i] = (row->Rect()->AnchoredPosition().y - playerY) / OneUnitMovementAmount;
        // Going down past the player's row's middle (not the wrap from the bottom to the top).
        const float before = _rowsAbove[i];
        // Going from 0.3 to -0.2 counts as a pass; a jump of 2.5 rows or more in one frame does
        // not.
        if (before > 0 && above[i] <= 0 && before - above[i] < 2.5f) ++_passed;
    }
    _rowsAbove = above;
    // From rank 12 with 3 rows passed the player shows 9, but never a number better than the final
    // rank.
    const std::int32_t shown = std::max(_playerNewPosition, _reorderFrom - _passed);
    player->ShowPosition(shown);
    // Competitors by their order on the screen: the nearest above one less, the next two less,
    // the nearest below one more, and so on.
    std::vector<std::size_t> up, down;
    for (std::size_t i = 0; i < _competitorElements.size(); ++i) {
        auto& row = _competitorElements[i];
        if (!row || row.Get() == player || !row->Rect()) continue;
        (above[i] > 0 ? up : down).push_back(i);
    }
    // Both lists are sorted with the row nearest to the player first. With the player showing 9,
    // the rows above get 8, 7 and so on upwards, those below 10, 11 and so on downwards.
    std::sort(up.begin(), up.end(), [&](std::size_t a, std::size_t b) { return above[a] < above[b]; });
    std::sort(down.begin(), down.end(), [&](std::size_t a, std::size_t b) { return above[a] > above[b]; });
    for (std::size_t n = 0; n < up.size(); ++n)
        _competitorElements[up[n]]->ShowPosition(shown - static_cast<std::int32_t>(n) - 1);
    for (std::size_t n = 0; n < down.size(); ++n)
        _competitorElements[down[n]]->ShowPosition(shown + static_cast<std::int32_t>(n) + 1);
}

// Can interrupt a climb at any point. The scale is put back by hand because a killed tween may
// leave the player's row enlarged.
void LeaderboardCompetitorsFrame::Reset() {
    _reordering = false;
    Engine::Tweens::Kill(this);
    for (auto& row : _competitorElements) {
        if (!row) continue;
        row->Reset();
        Engine::Tweens::Kill(&row->GetTransform());
        row->GetTransform().SetLocalScale(Engine::Vec3::One());
    }
}

// ---------------------------------------------------------------- table

void LeaderboardTableElement::Serialize(Engine::FieldVisitor& v) {
    v.Field("_competitorsFrame", _competitorsFrame);
    v.Field("_leagueIndicatorElements", _leagueIndicatorElements);
    v.Field("_leagueIndicatorText", _leagueIndicatorText);
    v.Field("_leagueData", _leagueData);
}

// Grows linearly from the minimum time for 1 place to the maximum for 20, which is 19 steps.
// Counts outside that range are clamped, so 0 is timed like 1 and 35 like 20.
float LeaderboardTableElement::MovementTimeFor(std::int32_t places) {
    float clamped = static_cast<float>(std::clamp(places, 1, 20));
    return PlayerElementMoveMinTime + (clamped - 1) * (PlayerElementMoveMaxTime - PlayerElementMoveMinTime) / 19.0f;
}

float LeaderboardTableElement::GetMovementTime() const { return MovementTimeFor(_progressAmount); }

// Applies only while no league is stored: the player then starts in the first league at its last
// rank, which equals its player count. Later calls leave the progress alone.
void LeaderboardTableElement::Initialize() {
    if (!Plugins::QenStats::PlayerStats::HasStat(StatKeys::LeaderboardLeagueTypeIndex) && !_leagueData.empty()) {
        PlayerData::Instance().SetLeaderboardLeagueIndex(0);
        PlayerData::Instance().SetLeaderboardPosition(_leagueData[0].PlayerCount);
    }
}

// Uses the rank held by this element, not the stored one, so UpdateLeaderboard reads the rank
// before asking.
bool LeaderboardTableElement::IsLeaderboardCompleted() const {
    return !_leagueData.empty() &&
           PlayerData::Instance().LeaderboardLeagueIndex() == static_cast<std::int32_t>(_leagueData.size()) - 1 &&
           _playerCurrentPosition == 1;
}

void LeaderboardTableElement::UpdateLeaderboard() {
    if (_leagueData.empty()) return;
    auto& data = PlayerData::Instance();
    const auto last = static_cast<std::int32_t>(_leagueData.size()) - 1;
    _playerCurrentPosition = data.LeaderboardPosition();
    _currentLeagueDataIndex = data.LeaderboardLeagueIndex();
    // Rank 1 in any league but the last means promotion: the player enters the next league at the
    // bottom, so with 50 players there the rank becomes 50.
    if (_playerCurrentPosition == 1 && !IsLeaderboardCompleted()) {
        // A stored index past the leagues (fewer leagues configured than before) stays in the last.
        _currentLeagueDataIndex = std::min(data.LeaderboardLeagueIndex() + 1, last);
        data.SetLeaderboardLeagueIndex(_currentLeagueDataIndex);
        _playerCurrentPosition = _leagueData[static_cast<std::size_t>(_currentLeagueDataIndex)].PlayerCount;
    }
    // Also covers a stored index out of range when no promotion took place, since it is used to
    // index the list next.
    _currentLeagueDataIndex = std::clamp(_currentLeagueDataIndex, 0, last);
    _currentLeagueData = _leagueData[static_cast<std::size_t>(_currentLeagueDataIndex)];
    for (std::size_t i = 0; i < _leagueIndicatorElements.size(); ++i) {
        auto& indicator = _leagueIndicatorElements[i];
        if (!indicator) continue;
        auto index = static_cast<std::int32_t>(i);
        if (index < _currentLeagueDataIndex) {
            indicator->SetState(LeagueIndicatorState::Passed);
        } else if (index == _currentLeagueDataIndex) {
            indicator->SetState(LeagueIndicatorState::Current);
            if (_leagueIndicatorText) _leagueIndicatorText->SetText(_currentLeagueData.LeagueName + " LEAGUE");
        } else {
            indicator->SetState(LeagueIndicatorState::Locked);
        }
    }
    // One is added because the upper end is meant to be exclusive, so that the maximum itself can
    // be drawn.
    std::int32_t a = Game::Scripts::Helpers::ScreenRandom::Range(_currentLeagueData.MINProgressAmount,
                                                                 _currentLeagueData.MAXProgressAmount + 1);
    // Stops the climb at rank 1: from rank 5 a draw of 7 is cut to 4, while from rank 6 a draw of
    // 4 stands and leads to 2. At rank 1 the amount becomes 0.
    if (_playerCurrentPosition - a < 2) a = _playerCurrentPosition - 1;
    _progressAmount = a;
    if (_competitorsFrame) {
        _competitorsFrame->SetReorderingTime(GetMovementTime());
        _competitorsFrame->SetProgressAmount(a);
        _competitorsFrame->SetCompetitors(_playerCurrentPosition, a);
    }
}

// Uses up the places drawn by UpdateLeaderboard, so each call needs a fresh update first; a second
// call would subtract the same amount again. With the last league won or no frame, the callback
// runs immediately and no progress event follows.
void LeaderboardTableElement::PlayUpdateAnimation(std::function<void()> onUpdateAnimationComplete) {
    if (IsLeaderboardCompleted() || !_competitorsFrame) {
        if (onUpdateAnimationComplete) onUpdateAnimationComplete();
        return;
    }
    _playerCurrentPosition -= _progressAmount;
    // The rank is stored before the animation starts, so the gain does not depend on the animation
    // reaching its end.
    PlayerData::Instance().SetLeaderboardPosition(_playerCurrentPosition);
    Engine::ObjectRef<LeaderboardTableElement> self(this);
    _orderingSub = _competitorsFrame->OrderingCompleted.Listen([self] {
        if (!self) return;
        // The listener drops its own subscription, so one climb raises the event once.
        self->_orderingSub.Reset();
        self->ProgressUpdateCompleted.Raise();
    });
    _competitorsFrame->ReorderCompetitors(std::move(onUpdateAnimationComplete));
}

void LeaderboardTableElement::Reset() {
    if (_competitorsFrame) _competitorsFrame->Reset();
}

}  // namespace CpiTemplate::ZorbetFakeLeaderboard::UI

TW_REGISTER_COMPONENT(CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardCompetitorsFrame);
TW_REGISTER_COMPONENT(CpiTemplate::ZorbetFakeLeaderboard::UI::LeaderboardTableElement);
