// InGamePanel: the in-game HUD page with the level caption ("TUTORIAL" until the tutorial has
// been played, then "LEVEL n"), a restart button that asks for the level to be played again
// from its start (the game flow listens to RestartRequested) and a gear that opens the settings
// popup. LoadingPanel: the page shown while
// the game starts up.
#pragma once

#include "engine/core/Event.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "navigation/PanelView.h"

namespace Game::Scripts::UI {

class InGamePanel : public ZorbetNavigation::Models::PanelView {
public:
    std::string TypeName() const override { return "InGamePanel"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void OnDestroy() override;

    // Raised when the player presses the restart button.
    static inline Engine::Event<> RestartRequested;
    Engine::Button* RestartButton() const { return _restartButton.Get(); }
    Engine::Button* SettingsButton() const { return _settingsButton.Get(); }
    // Puts the settings popup on the popup stack (once, however often the gear is tapped).
    static void OpenSettings();

    using PanelView::Open;
    void Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> params) override;
    void Close() override;

    // The caption for the player's progress.
    static std::string LevelCaption();

private:
    Engine::ObjectRef<Engine::Text> _levelText;
    Engine::ObjectRef<Engine::Button> _restartButton;
    Engine::ObjectRef<Engine::Button> _settingsButton;
    Engine::Subscription _restartClick;
    Engine::Subscription _settingsClick;
};

}  // namespace Game::Scripts::UI
