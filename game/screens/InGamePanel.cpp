/*
 * Shows the level caption during play and turns its two buttons into a restart event and a
 * settings popup. The clicks are bound once in Awake and released in OnDestroy, so they outlast
 * single openings and closings. The restart itself is left to the listeners of RestartRequested.
 */
#include "game/screens/InGamePanel.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/platform/Log.h"
#include "engine/ui/Button.h"
#include "game/screens/GameContentTypes.h"
#include "game/stats/PlayerData.h"
#include "navigation/Nav.h"
#include "navigation/PopupManager.h"

namespace Game::Scripts::UI {

void InGamePanel::Serialize(Engine::FieldVisitor& v) {
    PanelView::Serialize(v);
    v.Field("_levelText", _levelText);
    v.Field("_restartButton", _restartButton);
    v.Field("_settingsButton", _settingsButton);
}

void InGamePanel::Awake() {
    if (auto* button = _restartButton.Get()) _restartClick = button->OnClick().Listen([] { RestartRequested.Raise(); });
    if (auto* button = _settingsButton.Get()) _settingsClick = button->OnClick().Listen([] { OpenSettings(); });
}

void InGamePanel::OpenSettings() {
    auto* popups = ZorbetNavigation::Nav::Popup();
    if (!popups) {
        Engine::Log::Warning("[InGamePanel]: no popup manager; the settings popup cannot open");
        return;
    }
    // Tapped again while it is up (or waiting to come up): nothing more to open.
    if (popups->CompareActiveContentType(Models::GameContentTypes::SettingsPopup) ||
        popups->ExistsInQueue(Models::GameContentTypes::SettingsPopup))
        return;
    popups->Register(Models::GameContentTypes::SettingsPopup, ZorbetNavigation::Models::NavigationType::Stack);
}

void InGamePanel::OnDestroy() {
    _restartClick.Reset();
    _settingsClick.Reset();
}

// The tutorial flag wins over the stored level: until it is set the caption is "TUTORIAL" at any
// level, and afterwards level 7 gives "LEVEL 7".
std::string InGamePanel::LevelCaption() {
    auto& data = Models::PlayerData::Instance();
    if (!data.TutorialPlayed()) return "TUTORIAL";
    return "LEVEL " + std::to_string(data.PlayerLevel());
}

void InGamePanel::Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> params) {
    // The caption is read only here, so a level change shows at the next Open.
    if (_levelText) _levelText->SetText(LevelCaption());
    PanelView::Open(std::move(params));
}

// OnClosed follows in the same call, so the panel has finished closing when this returns, with no
// closing animation awaited here.
void InGamePanel::Close() {
    ContentBase::Close();
    OnClosed();
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::InGamePanel);
