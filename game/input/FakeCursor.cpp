/*
 * Swaps the system cursor for one image out of a list and moves this object to the mouse position
 * in each update. The index picks the image and ShowOnly applies it, while a flag records which of
 * the two cursors the space bar should switch to next.
 */
#include "game/input/FakeCursor.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/input/Input.h"

namespace Game::Scripts::Helpers {

void FakeCursor::Serialize(Engine::FieldVisitor& v) {
    v.Field("_cursors", _cursors);
    v.Field("currentCursor", currentCursor);
}

// Everything is hidden first, so at most one image stays active. An index out of range or an empty
// slot leaves none showing.
void FakeCursor::ShowOnly(int index) {
    for (auto& c : _cursors)
        if (c) c->SetActive(false);
    if (index >= 0 && index < static_cast<int>(_cursors.size()) && _cursors[static_cast<std::size_t>(index)])
        _cursors[static_cast<std::size_t>(index)]->SetActive(true);
}

void FakeCursor::OnEnable() {
    Engine::Input::SetCursorVisible(false);
    ShowOnly(currentCursor);
    _enabled = true;
}

// Without this the system cursor could stay hidden after the component is switched off.
void FakeCursor::OnDisable() { Engine::Input::SetCursorVisible(true); }

void FakeCursor::Update() {
    GetTransform().SetPosition(Engine::Input::MousePosition());
    const int count = static_cast<int>(_cursors.size());
    if (Engine::Input::GetKeyDown(Engine::Key::K)) {
        // Stepping wraps round: with three images, K at index 0 gives -1 and so goes to 2, and L
        // at index 2 gives 3 and so goes to 0. An empty list keeps the index at 0. One key is
        // handled per update, K before L before space.
        currentCursor = count == 0 ? 0 : (currentCursor - 1 < 0 ? count - 1 : currentCursor - 1);
        ShowOnly(currentCursor);
    } else if (Engine::Input::GetKeyDown(Engine::Key::L)) {
        currentCursor = count == 0 ? 0 : (currentCursor + 1 >= count ? 0 : currentCursor + 1);
        ShowOnly(currentCursor);
    } else if (Engine::Input::GetKeyDown(Engine::Key::Space)) {
        // The index is serialized and public, so it is checked before use; null means there is no
        // image to switch.
        Engine::SceneObject* current = currentCursor >= 0 && currentCursor < count
                                           ? _cursors[static_cast<std::size_t>(currentCursor)].Get()
                                           : nullptr;
        if (_enabled) {
            Engine::Input::SetCursorVisible(true);
            if (current) current->SetActive(false);
        } else {
            Engine::Input::SetCursorVisible(false);
            if (current) current->SetActive(true);
        }
        _enabled = !_enabled;
    }
}

TW_REGISTER_COMPONENT(Game::Scripts::Helpers::FakeCursor);

}  // namespace Game::Scripts::Helpers
