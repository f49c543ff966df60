// The rows and badges of the simulated league table.
//
// LeaderboardCompetitorElement: one row (name, "#position", flag, background, outer frame). The
// player's row counts its number up while it climbs; the other rows scroll down through a strip
// and wrap from its bottom to its top (SentToTop), where they get a new competitor.
// LeaderboardLeagueIndicatorElement: one league's badge (locked, current or passed).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Math.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace CpiTemplate::ZorbetFakeLeaderboard::UI {

class LeaderboardCompetitorElement : public Engine::Component {
public:
    std::string TypeName() const override { return "LeaderboardCompetitorElement"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;

    Engine::Event<LeaderboardCompetitorElement&> SentToTop;

    std::int32_t Position = 0;
    bool IsPlayer = false;

    // `flag` is a sprite path.
    void SetData(const std::string& name, std::int32_t position, const std::string& flag);
    void SetIsPlayer(bool isPlayer);
    // Clipped by the table's mask when open, drawn unclipped when not.
    void SetElementMask(bool isOpen);
    void SetOuterFrame(bool isFirstPosition);
    void UpdatePosition(std::int32_t newPosition, float duration);
    void StartMoving(float moveAmount, float duration, float lowerBound, float upperBound);
    void Reset();

    bool IsMoving() const { return _isMoving; }
    Engine::RectTransform* Rect() const { return _selfRectTransform.Get(); }
    Engine::Text* NameText() const { return _playerNameText.Get(); }
    Engine::Text* PositionText() const { return _playerPositionText.Get(); }
    Engine::Image* Flag() const { return _countryFlag.Get(); }
    Engine::Image* OuterFrame() const { return _outerFrame.Get(); }
    Engine::Vec2 InitialAnchorPosition() const { return _initialAnchorPosition; }
    // Shows "#" and the position on the row (Position itself unchanged).
    void ShowPosition(std::int32_t position);

private:
    Engine::ObjectRef<Engine::Text> _playerNameText;
    Engine::ObjectRef<Engine::Text> _playerPositionText;
    Engine::ObjectRef<Engine::Image> _background;
    Engine::ObjectRef<Engine::Image> _outerFrame;
    Engine::ObjectRef<Engine::Image> _countryFlag;
    Engine::ObjectRef<Engine::RectTransform> _selfRectTransform;
    std::string _outerFrameForFirstPosition;
    std::string _outerFrameForNonFirstPosition;
    Engine::Vec2 _initialAnchorPosition{};
    bool _isMoving = false;
    float _lowerBoundYAxisPosition = 0;
    float _upperBoundYAxisPosition = 0;
    float _moveSpeed = 0;
    float _targetedMoveTime = 0;
    float _totalMoveTime = 0;
};

enum class LeagueIndicatorState : std::int32_t { Locked = 0, Current = 1, Passed = 2 };

class LeaderboardLeagueIndicatorElement : public Engine::Component {
public:
    std::string TypeName() const override { return "LeaderboardLeagueIndicatorElement"; }
    void Serialize(Engine::FieldVisitor& v) override;

    std::string LeagueName;

    void SetState(LeagueIndicatorState state);
    LeagueIndicatorState State() const { return _state; }

private:
    Engine::ObjectRef<Engine::Image> _background;
    Engine::ObjectRef<Engine::Image> _outerFrame;
    Engine::ObjectRef<Engine::Image> _disabledCupImage;
    Engine::ObjectRef<Engine::Image> _enabledCupImage;
    LeagueIndicatorState _state = LeagueIndicatorState::Locked;
};

}  // namespace CpiTemplate::ZorbetFakeLeaderboard::UI
