// The simulated league table: no server and no other players. The player has a stored league
// and position; each game-over draws the places gained, animates the player's row while the
// invented competitors scroll past it, and stores the new position. Position 1 promotes to the
// next league at its last place on the following game-over; position 1 of the last league ends
// the climb.
//
// LeaderboardTableElement: the table as a whole (leagues, indicators, the stored progress).
// LeaderboardCompetitorsFrame: the visible rows (five in the layout) and their reordering.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "game/screens/LeaderboardCompetitorElement.h"
#include "game/screens/LeaderboardDatabase.h"

namespace CpiTemplate::ZorbetFakeLeaderboard::Scripts {

struct LeagueData {
    std::string LeagueName;
    std::int32_t PlayerCount = 0;
    std::int32_t MINProgressAmount = 1;
    std::int32_t MAXProgressAmount = 1;
    void Serialize(Engine::FieldVisitor& v) {
        v.Field("LeagueName", LeagueName);
        v.Field("PlayerCount", PlayerCount);
        v.Field("MINProgressAmount", MINProgressAmount);
        v.Field("MAXProgressAmount", MAXProgressAmount);
    }
};

}  // namespace CpiTemplate::ZorbetFakeLeaderboard::Scripts

namespace CpiTemplate::ZorbetFakeLeaderboard::UI {

class LeaderboardCompetitorsFrame : public Engine::Component {
public:
    std::string TypeName() const override { return "LeaderboardCompetitorsFrame"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    // While the rows scroll past the player's row, the numbers shown follow the rows on the
    // screen: the player's number goes down by one each time a row passes behind it (so it
    // overtakes that competitor), and the competitor rows count on from it in their order on the
    // screen, up and down. The shown numbers run in order down the table and no two rows ever
    // show one number; the rows' own Position values, and what shows once they rest, are the
    // climb's.
    void LateUpdate() override;

    static constexpr float CompetitorElementScaleAmount = 1.1f;
    static constexpr float CompetitorElementScaleTime = 0.5f;
    static constexpr float CompetitorElementHeight = 47;
    static constexpr float GapBetweenCompetitorElements = 8.5f;
    static constexpr float BottomToTopTransferringGap = 138.75f;
    static constexpr float OneUnitMovementAmount = 55.5f;
    static constexpr int CompetitorElementCountAboveTheFirstPosition = 1;

    Engine::Event<> OrderingCompleted;

    void SetCompetitors(std::int32_t playerCurrentPosition, std::int32_t progressAmount);
    void UpdateProgress(std::int32_t playerCurrentPosition, float movementTime, std::int32_t progressAmount);
    void ReorderCompetitors(std::function<void()> onSequenceCompleted);
    void Reset();
    // Distance every competitor row scrolls: the places gained times one row pitch.
    float MovementAmount() const;

    void SetReorderingTime(float seconds) { _reorderingTime = seconds; }
    void SetProgressAmount(std::int32_t amount) { _progressAmount = amount; }
    float ReorderingTime() const { return _reorderingTime; }
    std::int32_t PlayerNewPosition() const { return _playerNewPosition; }
    int PlayerArrayPosition() const { return _playerArrayPosition; }
    LeaderboardCompetitorElement* PlayerElement() const { return _playerElement.Get(); }
    const std::vector<Engine::ObjectRef<LeaderboardCompetitorElement>>& CompetitorElements() const {
        return _competitorElements;
    }

private:
    void MoveOtherRows();
    void OnSentToTop(LeaderboardCompetitorElement& row);

    Engine::ObjectRef<Scripts::LeaderboardDatabase> _database;
    Engine::ObjectRef<Engine::RectTransform> _selfRectTransform;
    std::vector<Engine::ObjectRef<LeaderboardCompetitorElement>> _competitorElements;
    Engine::ObjectRef<LeaderboardCompetitorElement> _playerElement;
    float _reorderingTime = 0.5f;
    std::int32_t _progressAmount = 0;
    std::int32_t _playerNewPosition = 0;
    int _playerArrayPosition = 2;
    bool _isActiveSort = false;
    bool _reordering = false;          // from the player's count starting to the end of the scroll
    std::int32_t _reorderFrom = 0;     // the player's position when the scroll began
    std::int32_t _passed = 0;          // rows that went behind the player's row since
    std::vector<float> _rowsAbove;     // per row: pitches above the player's row at the last frame
    Engine::SubscriptionSet _rowSubs;
};

class LeaderboardLeagueIndicatorElement;

class LeaderboardTableElement : public Engine::Component {
public:
    std::string TypeName() const override { return "LeaderboardTableElement"; }
    void Serialize(Engine::FieldVisitor& v) override;

    static constexpr float PlayerElementMoveMinTime = 0.5f;
    static constexpr float PlayerElementMoveMaxTime = 2.0f;

    Engine::Event<> ProgressUpdateCompleted;

    void Initialize();
    void UpdateLeaderboard();
    void PlayUpdateAnimation(std::function<void()> onUpdateAnimationComplete);
    void Reset();
    bool IsLeaderboardCompleted() const;
    float GetMovementTime() const;
    const std::vector<Scripts::LeagueData>& LeagueData() const { return _leagueData; }
    void SetLeagueData(std::vector<Scripts::LeagueData> data) { _leagueData = std::move(data); }

    // Reordering time of a climb of `places`: 0.5 s for one place up to 2.0 s for 20 or more.
    static float MovementTimeFor(std::int32_t places);

    std::int32_t PlayerCurrentPosition() const { return _playerCurrentPosition; }
    std::int32_t ProgressAmount() const { return _progressAmount; }
    std::int32_t CurrentLeagueDataIndex() const { return _currentLeagueDataIndex; }
    const Scripts::LeagueData& CurrentLeagueData() const { return _currentLeagueData; }
    LeaderboardCompetitorsFrame* CompetitorsFrame() const { return _competitorsFrame.Get(); }
    Engine::Text* LeagueIndicatorText() const { return _leagueIndicatorText.Get(); }

private:
    Engine::ObjectRef<LeaderboardCompetitorsFrame> _competitorsFrame;
    std::vector<Engine::ObjectRef<LeaderboardLeagueIndicatorElement>> _leagueIndicatorElements;
    Engine::ObjectRef<Engine::Text> _leagueIndicatorText;
    std::vector<Scripts::LeagueData> _leagueData;
    std::int32_t _playerCurrentPosition = 0;
    std::int32_t _progressAmount = 0;
    std::int32_t _currentLeagueDataIndex = 0;
    Scripts::LeagueData _currentLeagueData;
    Engine::Subscription _orderingSub;
};

}  // namespace CpiTemplate::ZorbetFakeLeaderboard::UI
