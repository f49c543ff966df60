// FakeCursor: a desktop cursor image that follows the mouse, for recordings. K and L step
// through the cursor images, the space bar shows the system cursor instead (and back).
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"

namespace Game::Scripts::Helpers {

class FakeCursor : public Engine::Component {
public:
    std::string TypeName() const override { return "FakeCursor"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    int currentCursor = 0;
    bool IsEnabled() const { return _enabled; }

private:
    void ShowOnly(int index);

    std::vector<Engine::ObjectRef<Engine::SceneObject>> _cursors;
    bool _enabled = false;
};

}  // namespace Game::Scripts::Helpers
