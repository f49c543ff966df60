// RopeBehaviour: the root of the rope template. The rope of the rope simulation below it has its
// two ends attached to the transforms `_start` and `_end`; the game moves those and sets the
// length. While dragged, the free end follows the finger projected onto the input wall and the
// rope is as long as the distance between its ends. Once taken back, the rope lets go of its
// free end and reels itself in until it is gone.
//
// It also draws the rope: each unbroken piece of it through a RopeRenderer on the rope's object
// (the first one is the template's; a torn rope gets one more per piece, in the same style).
#pragma once

#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/physics/LayerMask.h"
#include "engine/time/TaskRunner.h"

#include "engine/render/Camera.h"
#include "engine/render/RopeRenderer.h"
#include "engine/rope/Rope.h"
#include "engine/rope/RopeCursor.h"

namespace CpiTemplate::Game::Scripts {

class RopeBehaviour final : public Engine::Component {
public:
    static constexpr float RayLength = 100.0f;
    static constexpr float DespawnStep = 4 * 0.01f;
    static constexpr float DespawnInterval = 0.01f;
    static constexpr float DespawnedLength = 0.1f;

    std::string TypeName() const override { return "RopeBehaviour"; }
    void Serialize(Engine::FieldVisitor& v) override;
    void Awake() override;
    void Update() override;
    void LateUpdate() override;

    // Raised when any rope is tied at its second anchor.
    static inline Engine::Event<> RopeConnected;

    Engine::Transform* StartPoint() const { return _start.Get(); }
    Engine::Transform* EndPoint() const { return _end.Get(); }
    Engine::Rope* GetRope() const { return _rope.Get(); }
    Engine::RopeCursor* Cursor() const { return _cursor.Get(); }
    bool FollowsPointer() const { return _followEndPointMouse; }
    Engine::LayerMask InputWall() const { return _inputWall; }

    // The start sits on its anchor and the free end follows the finger.
    void Activate();
    // The end is tied where it is: it stops following and RopeConnected is raised.
    void Connect();
    // Both ends back under the rope's own object; the end stops following.
    void Deactivate();
    // Lets go of the free end and reels the rope in, then destroys it.
    void StartDespawn();
    bool IsDespawning() const { return _despawn.Running(); }

private:
    Engine::Routine Despawn();
    Engine::Camera* CameraOrMain();

    Engine::LayerMask _inputWall;
    Engine::ObjectRef<Engine::Transform> _start;
    Engine::ObjectRef<Engine::Transform> _end;
    Engine::ObjectRef<Engine::Rope> _rope;
    Engine::ObjectRef<Engine::RopeCursor> _cursor;
    bool _followEndPointMouse = false;
    Engine::ObjectRef<Engine::Camera> _camera;
    Engine::TaskHandle _despawn;
    std::vector<Engine::ObjectRef<Engine::RopeRenderer>> _pieceRenderers;
    std::vector<std::vector<Engine::Vec3>> _pieces;
};

}  // namespace CpiTemplate::Game::Scripts
