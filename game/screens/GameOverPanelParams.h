// GameOverPanelParams: the record the game flow opens the game-over panel with: whether the level
// was won, the coin reward (-1 asks the panel to draw one from 1000 to 1990 in steps of 10) and
// the callback the panel calls when the player has left it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "game/screens/GameContentTypes.h"
#include "navigation/Models.h"

namespace Game::Scripts::Models {

class GameOverPanelParams : public ZorbetNavigation::Models::PanelParams {
public:
    GameOverPanelParams(bool isSuccess, std::int32_t earnedCoin, std::function<void()> onCompleted = nullptr)
        : PanelParams(GameContentTypes::GameOverPanel),
          IsSuccess(isSuccess),
          EarnedCoin(earnedCoin),
          OnCompleted(std::move(onCompleted)) {}

    bool IsSuccess;
    std::int32_t EarnedCoin;
    std::function<void()> OnCompleted;

protected:
    std::shared_ptr<PanelParams> CloneAsPanel() const override { return std::make_shared<GameOverPanelParams>(*this); }
};

}  // namespace Game::Scripts::Models
