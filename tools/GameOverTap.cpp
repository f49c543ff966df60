#include "tools/GameOverTap.h"

#include "engine/input/ScriptedInput.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "game/screens/GameOverPanel.h"
#include "navigation/Nav.h"

namespace Tools::GameOver {

namespace {
Game::Scripts::UI::GameOverPanel* Panel() {
    auto* panels = ZorbetNavigation::Nav::Panel();
    if (!panels || !panels->CompareActiveContentType("GameOverPanel")) return nullptr;
    auto* view = dynamic_cast<Game::Scripts::UI::GameOverPanel*>(panels->ActivePanelView());
    return view && view->GetSceneObject().ActiveInHierarchy() ? view : nullptr;
}
}  // namespace

bool IsOpen() { return Panel() != nullptr; }

bool Claim() {
    auto* view = Panel();
    if (!view) return false;
    Engine::Button* claim = view->ClaimButton();
    auto* rect = claim ? claim->GetSceneObject().GetComponent<Engine::RectTransform>() : nullptr;
    if (rect && claim->IsInteractable())
        Engine::ScriptedInput::TapOn(*rect);
    else
        view->OnClaimButtonClicked();
    return true;
}

}  // namespace Tools::GameOver
