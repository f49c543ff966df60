/*
 * Adds two steps to the panel's life: opening clears IsSuccess after the base has run, closing
 * ends with OnClosed.
 */
#include "game/screens/LoadingPanel.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"

namespace Game::Scripts::UI {

void LoadingPanel::Open(std::shared_ptr<ZorbetNavigation::Models::PanelParams> params) {
    PanelView::Open(std::move(params));
    IsSuccess = false;
}

void LoadingPanel::Close() {
    ContentBase::Close();
    OnClosed();
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::LoadingPanel);
