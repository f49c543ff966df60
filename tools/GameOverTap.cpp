/*
 * Looks up the game-over panel and its claim button afresh on each call, keeping no state between
 * frames; the queries and the tap share one chain of lookups, where a null at any step means no.
 */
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
    // Another panel may be the active one, so the type is checked before the cast.
    if (!panels || !panels->CompareActiveContentType("GameOverPanel")) return nullptr;
    auto* view = dynamic_cast<Game::Scripts::UI::GameOverPanel*>(panels->ActivePanelView());
    return view && view->GetSceneObject().ActiveInHierarchy() ? view : nullptr;
}
}  // namespace

bool IsOpen() { return Panel() != nullptr; }

namespace {
Engine::RectTransform* ClaimRect() {
    auto* view = Panel();
    Engine::Button* claim = view ? view->ClaimButton() : nullptr;
    // The panel can be open before its button is pressable, so IsOpen may hold while ClaimReady
    // does not.
    if (!claim || !claim->IsInteractable() || !claim->GetSceneObject().ActiveInHierarchy()) return nullptr;
    return claim->GetSceneObject().GetComponent<Engine::RectTransform>();
}
}  // namespace

bool ClaimReady() { return ClaimRect() != nullptr; }

bool Claim() {
    Engine::RectTransform* rect = ClaimRect();
    if (!rect) return false;
    // Only queues the tap; the panel is still open when this returns true.
    Engine::ScriptedInput::TapOn(*rect);
    return true;
}

}  // namespace Tools::GameOver
