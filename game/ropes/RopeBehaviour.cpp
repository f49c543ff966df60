/*
 * Moves, draws and removes one rope. Awake looks up the rope and its cursor, on which the rest
 * depends. From Activate until Connect or Deactivate, Update puts the end point where the
 * pointer's ray meets the input wall and fits the length. LateUpdate gives each unbroken piece a
 * renderer, and StartDespawn launches a task that shortens the rope step by step before destroying
 * the object.
 */
#include "game/ropes/RopeBehaviour.h"

#include "engine/assets/ComponentRegistry.h"
#include "engine/audio/Audio.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/RopeRenderer.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"
#include "engine/time/FrameLoop.h"

namespace CpiTemplate::Game::Scripts {

TW_REGISTER_COMPONENT(CpiTemplate::Game::Scripts::RopeBehaviour);

void RopeBehaviour::Serialize(Engine::FieldVisitor& v) {
    v.Field("_inputWall", _inputWall);
    v.Field("_start", _start);
    v.Field("_end", _end);
    v.Field("_followEndPointMouse", _followEndPointMouse);
}

void RopeBehaviour::Awake() {
    Engine::Rope* rope = GetSceneObject().GetComponentInChildren<Engine::Rope>(true);
    _rope.Reset(rope);
    _cursor.Reset(rope ? rope->GetComponent<Engine::RopeCursor>() : nullptr);
    _camera.Reset(Engine::Camera::Main());
}

Engine::Camera* RopeBehaviour::CameraOrMain() {
    // Looked up again while the reference is empty, since there may have been no main camera at
    // Awake.
    if (!_camera) _camera.Reset(Engine::Camera::Main());
    return _camera.Get();
}

void RopeBehaviour::Update() {
    if (!_followEndPointMouse) return;
    Engine::Camera* cam = CameraOrMain();
    if (!cam || !_end || !_start) return;
    Engine::Ray ray = cam->ScreenPointToRay(Engine::Input::MousePosition());
    Engine::RaycastHit hit;
    // Triggers count as hits, so the wall can be a collider that blocks no bodies. On a miss the
    // end point and length stay as they were.
    if (!Engine::Physics::Raycast(ray.origin, ray.direction, hit, RayLength, _inputWall,
                                  Engine::QueryTriggerInteraction::Collide))
        return;
    _end->SetPosition(hit.point);
    // Measured after the end has moved: a start at (0,0,0) and an end at (3,4,0) give a length of
    // 5.
    if (_cursor) _cursor->ChangeLength(Engine::Vec3::Distance(_start->Position(), _end->Position()));
}

void RopeBehaviour::LateUpdate() {
    Engine::Rope* rope = _rope.Get();
    if (!rope) return;
    rope->CollectPieces(_pieces);
    auto& owner = rope->GetSceneObject();
    // Existing renderers are collected once, and the first supplies the style for added ones. With
    // none there is nothing to copy, so the search repeats next frame.
    if (_pieceRenderers.empty()) {
        for (auto* r : owner.GetComponents<Engine::RopeRenderer>()) _pieceRenderers.emplace_back(r);
        if (_pieceRenderers.empty()) return;
    }
    Engine::RopeRenderer* style = _pieceRenderers.front().Get();
    if (!style) return;
    // The list grows but does not shrink: one renderer and three pieces add two, which remain for
    // later tears.
    while (_pieceRenderers.size() < _pieces.size()) {
        auto* r = owner.AddComponent<Engine::RopeRenderer>();
        r->SetWidth(style->Width());
        r->SetColor(style->GetColor());
        r->SetOutlineColor(style->OutlineColor());
        _pieceRenderers.emplace_back(r);
    }
    for (std::size_t i = 0; i < _pieceRenderers.size(); ++i) {
        Engine::RopeRenderer* r = _pieceRenderers[i].Get();
        if (!r) continue;
        r->SetUseWorldSpace(true);
        // Surplus renderers get an empty point list, or they would keep showing a piece that is
        // gone.
        r->SetPoints(i < _pieces.size() ? std::move(_pieces[i]) : std::vector<Engine::Vec3>{});
    }
}

void RopeBehaviour::Activate() {
    // Local zero is the parent's position, so the start must already be parented to its anchor;
    // Connect needs the same of the end.
    if (_start) _start->SetLocalPosition({0, 0, 0});
    _followEndPointMouse = true;
}

void RopeBehaviour::Connect() {
    if (_end) _end->SetLocalPosition({0, 0, 0});
    _followEndPointMouse = false;
    Engine::Audio::PlayOneShot("Sounds/RopeTie");
    RopeConnected.Raise();
}

void RopeBehaviour::Deactivate() {
    if (_start) _start->SetParent(&GetTransform());
    if (_end) _end->SetParent(&GetTransform());
    _followEndPointMouse = false;
}

void RopeBehaviour::StartDespawn() {
    if (_end) _end->GetSceneObject().SetActive(false);
    _despawn = Engine::FrameLoop::Main().Tasks().Start(Despawn(), this);
}

Engine::Routine RopeBehaviour::Despawn() {
    while (true) {
        // Fetched anew each round, because the rope or cursor may be destroyed while the task
        // waits.
        Engine::Rope* rope = _rope.Get();
        Engine::RopeCursor* cursor = _cursor.Get();
        if (!rope || !cursor || IsDestroying()) co_return;
        // If each change takes full effect, a rope of length 1 needs 23 steps of 0.04 to drop to
        // 0.08, below the limit of 0.1.
        cursor->ChangeLength(rope->RestLength() - DespawnStep);
        if (rope->RestLength() <= DespawnedLength) {
            Engine::World::Destroy(&GetSceneObject());
            co_return;
        }
        co_yield Engine::WaitForSeconds(DespawnInterval);
    }
}

}  // namespace CpiTemplate::Game::Scripts
