#include "game/screens/InGamePanel.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/ui/Button.h"
#include "game/stats/PlayerData.h"

namespace Game::Scripts::UI {

void InGamePanel::Serialize(Engine::FieldVisitor& v) {
    PanelView::Serialize(v);
    v.Field("_levelText", _levelText);
    v.Field("_restartButton", _restartButton);
}

void InGamePanel::Awake() {
    if (auto* button = _restartButton.Get()) _restartClick = button->OnClick().Listen([] { RestartRequested.Raise(); });
}

void InGamePanel::OnDestroy() {
    _restartClick.Reset();
}

std::string InGamePanel::LevelCaption() {
    auto& data = Models::PlayerData::Instance();
    if (!data.TutorialPlayed()) return "TUTORIAL";
    return "LEVEL " + std::to_string(data.PlayerLevel());
}

void InGamePanel::Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> params) {
    if (_levelText) _levelText->SetText(LevelCaption());
    PanelView::Open(std::move(params));
}

void InGamePanel::Close() {
    ContentBase::Close();
    OnClosed();
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::InGamePanel);
