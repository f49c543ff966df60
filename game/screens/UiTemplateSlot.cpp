/*
 * On waking, copies a template into the scene and hands the copy's contents to a content manager;
 * without a manager the copy is still made.
 */
#include "game/screens/UiTemplateSlot.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"

namespace Game::Scripts::UI {

void UiTemplateSlot::Awake() {
    // An existing copy is kept, so a repeated Awake does not define its contents twice.
    if (!_template || _instance) return;
    _instance.Reset(Engine::Instantiate(*_template, &GetTransform()));
    if (!_manager || !_instance) return;
    for (auto* content : _instance->GetComponentsInChildren<ZorbetNavigation::Models::ContentBase>(true))
        _manager->AddDefinition(content->ContentType, content, ZorbetNavigation::ContentManagerBase::SelectedVariation);
}

}  // namespace Game::Scripts::UI

TW_REGISTER_COMPONENT(Game::Scripts::UI::UiTemplateSlot);
