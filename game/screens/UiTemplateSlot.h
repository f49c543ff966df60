// UiTemplateSlot: places a screen kept in its own template file (UI/GameOverPanel, ...) into the
// scene. When the slot wakes it instantiates the template under itself and, when it names a
// content manager, defines every content of the copy there under its ContentType (variation
// "Default"), before the manager starts and before any other object wakes after it.
#pragma once

#include "engine/assets/AssetDatabase.h"
#include "engine/core/Component.h"
#include "navigation/ContentManagerBase.h"

namespace Game::Scripts::UI {

class UiTemplateSlot : public Engine::Component {
public:
    std::string TypeName() const override { return "UiTemplateSlot"; }
    void Serialize(Engine::FieldVisitor& v) override {
        v.Field("_template", _template);
        v.Field("_manager", _manager);
    }
    void Awake() override;

    // The copy made when the slot woke (none before, or without a template).
    Engine::SceneObject* Instance() const { return _instance.Get(); }

private:
    Engine::TemplateRef _template;
    Engine::ObjectRef<ZorbetNavigation::ContentManagerBase> _manager;
    Engine::ObjectRef<Engine::SceneObject> _instance;
};

}  // namespace Game::Scripts::UI
