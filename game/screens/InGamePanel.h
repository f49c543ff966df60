// InGamePanel: the in-game HUD page with the level caption ("TUTORIAL" until the tutorial has
// been played, then "LEVEL n"). LoadingPanel: the page shown while the game starts up.
#pragma once

#include "engine/ui/Text.h"
#include "navigation/PanelView.h"

namespace Game::Scripts::UI {

class InGamePanel : public ZorbetNavigation::Models::PanelView {
public:
    std::string TypeName() const override { return "InGamePanel"; }
    void Serialize(Engine::FieldVisitor& v) override;

    using PanelView::Open;
    void Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> params) override;
    void Close() override;

    // The caption for the player's progress.
    static std::string LevelCaption();

private:
    Engine::ObjectRef<Engine::Text> _levelText;
};

}  // namespace Game::Scripts::UI
