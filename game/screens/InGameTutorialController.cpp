/*
 * Projects world points to screen points and loops the hand between them. The two start methods
 * differ in how they pick the ends of the gesture; both pass them to Loop, which places the
 * caption, then restarts the hand's endless tween. A new gesture replaces the one running, without
 * a stop in between. StopTutorial ends the tween and hides both elements, and it also runs on
 * enable and disable, so no gesture carries over.
 */
#include "game/screens/InGameTutorialController.h"

#include <algorithm>

#include "engine/assets/ComponentRegistry.h"
#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "engine/rope/Rope.h"
#include "engine/tween/Tween.h"
#include "engine/ui/RectTransform.h"

namespace CpiTemplate::Game::Scripts {

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::InGameTutorialController);

void InGameTutorialController::Serialize(Engine::FieldVisitor& v) {
    v.Field("_hand", _hand);
    v.Field("_caption", _caption);
}

void InGameTutorialController::Start() { _camera.Reset(Engine::Camera::Main()); }

void InGameTutorialController::OnEnable() { StopTutorial(); }
void InGameTutorialController::OnDisable() { StopTutorial(); }

// Looks the main camera up again whenever the reference is empty, so a gesture may be asked for
// before Start has run. The result can still be null, and the start methods then show nothing.
Engine::Camera* InGameTutorialController::Cam() {
    if (!_camera) _camera.Reset(Engine::Camera::Main());
    return _camera.Get();
}

bool InGameTutorialController::IsShowing() const {
    auto* hand = _hand.Get();
    return hand && hand->GetSceneObject().ActiveSelf();
}

void InGameTutorialController::Loop(Engine::Vec2 from, Engine::Vec2 to, const char* caption) {
    if (Engine::Text* text = _caption.Get()) {
        text->SetText(caption);
        text->GetSceneObject().SetActive(true);  // first: waking lays the element out
        Engine::Transform& t = text->GetTransform();
        // The words sit midway between the ends, measured up from the higher one: a cut from (300,
        // 350) to (100, 350) puts them at (200, 580).
        t.SetPosition({(from.x + to.x) / 2, std::max(from.y, to.y) + CaptionOffsetY, t.Position().z});
        // Centred over the gesture, but never past a screen edge: a gesture near the side moves
        // the words inwards until their whole box is on the screen.
        if (auto* rect = text->GetComponent<Engine::RectTransform>()) {
            const Engine::Rect box = rect->WorldRect();
            const float screenWidth = static_cast<float>(Engine::Screen::Width());
            float shift = 0;
            // A box as wide as the screen cannot fit, so it is centred. Otherwise it moves by just
            // the overhang: on a 1080 wide screen a right edge at 1110 gives a shift of -30.
            if (box.width >= screenWidth) shift = screenWidth / 2 - box.Center().x;
            else if (box.x < 0) shift = -box.x;
            else if (box.XMax() > screenWidth) shift = screenWidth - box.XMax();
            if (shift != 0) t.SetPosition(t.Position() + Engine::Vec3{shift, 0, 0});
        }
    }
    Engine::RectTransform* hand = _hand.Get();
    if (!hand) return;
    Engine::Transform& t = hand->GetTransform();
    // The earlier gesture loops forever, so without this two tweens would pull the same hand.
    Engine::Tweens::Kill(&t);
    hand->GetSceneObject().SetActive(true);
    Engine::Vec3 start{from.x, from.y, t.Position().z};
    t.SetPosition(start);
    // Real time: the hand keeps its pace while the figures are slowed.
    Engine::Tweens::Move(t, {to.x, to.y, start.z}, GestureDuration)
        .SetLoops(-1, Engine::LoopType::Restart)
        .SetUpdate(true);
}

void InGameTutorialController::StartCutTutorial(const Engine::Rope& rope) {
    Engine::Camera* cam = Cam();
    if (!cam) return;
    Engine::Vec3 s = cam->WorldToScreenPoint(rope.GetTransform().Position());
    Loop({s.x + CutHalfWidth, s.y - HandOffsetY}, {s.x - CutHalfWidth, s.y - HandOffsetY}, CutCaption);
}

void InGameTutorialController::StartConnectTutorial(const Engine::Transform& point1, const Engine::Transform& point2) {
    Engine::Camera* cam = Cam();
    if (!cam) return;
    Engine::Vec3 a = cam->WorldToScreenPoint(point1.Position());
    Engine::Vec3 b = cam->WorldToScreenPoint(point2.Position());
    Loop({a.x, a.y - HandOffsetY}, {b.x, b.y - HandOffsetY}, ConnectCaption);
}

void InGameTutorialController::StopTutorial() {
    if (Engine::Text* text = _caption.Get()) text->GetSceneObject().SetActive(false);
    Engine::RectTransform* hand = _hand.Get();
    if (!hand) return;
    Engine::Tweens::Kill(&hand->GetTransform());
    hand->GetSceneObject().SetActive(false);
}

}  // namespace CpiTemplate::Game::Scripts
