/*
 * Builds the scene the rope tests play in from JSON templates and turns gestures given in world
 * points into scripted pointer input. SetUp puts up the camera and the input surface; MakeLevel
 * adds the level, and the accessors search below that level, so they need it to exist. Gesture
 * only queues input: nothing reacts until frames run, which Play does until the queue is empty.
 * The camera must exist before a gesture is made, since its points are projected at the moment
 * they are queued.
 */
#include "tests/game/ropes/RopeTestSupport.h"

#include <string>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/Camera.h"
#include "engine/rope/Rope.h"
#include "engine/time/Time.h"
#include "engine/tween/Tween.h"
#include "engine/ui/EventSystem.h"
#include "game/input/InputController.h"

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;
using Game::Scripts::Helpers::InputController;

namespace RopeTests {

namespace {

const char* kCamera = R"({ "objects": [ { "name": "Main Camera", "tag": "MainCamera",
  "transform": { "localPosition": [0, 0, -10] },
  "components": [ { "type": "Camera", "fields": { "_fieldOfView": 60, "_nearClipPlane": 0.3, "_farClipPlane": 100 } } ] } ] })";

// The surface stretches over the whole canvas (anchors 0 to 1, no size of its own) and its image
// has alpha 0: it catches the pointer without being seen.
const char* kInputSurface = R"({ "objects": [ { "name": "InputCanvas",
  "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
  "children": [ { "id": "surface", "name": "InputSurface",
    "components": [ { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
                    { "type": "Image", "fields": { "color": [1, 1, 1, 0] } },
                    { "type": "InputController", "fields": { "InputType": "ScreenSpace", "_raycastCatcher": { "ref": "surface:Image" } } } ] } ] } ] })";

// The layers written here as numbers must agree with AnchorLayer (8) and InputWallLayer (9). The
// selector's _ropePointLayer is a mask, not an index: 256 is 1 << 8. The budget is spliced in
// between two raw strings, since a raw string cannot hold a value.
std::string LevelFile(int budget) {
    return R"({ "objects": [ { "id": "level", "name": "Level_Ropes",
      "components": [ { "type": "LevelBehaviour" }, { "type": "LevelController" } ],
      "children": [
        { "name": "Stickmans", "components": [ { "type": "StickmanListHandler" } ] },
        { "name": "Enemies", "components": [ { "type": "EnemyStickmanListHandler" } ] },
        { "name": "Anchors", "components": [ { "type": "RopePointHelper" } ] },
        { "name": "Input Wall", "layer": 9,
          "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [12, 10, 0.02] } } ] },
        { "name": "Blocker",
          "transform": { "localPosition": [0, -4, -2] },
          "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [3, 1, 0.2] } } ] },
        { "name": "Bare Anchor Collider", "layer": 8,
          "transform": { "localPosition": [0, 4, 0] },
          "components": [ { "type": "SphereCollider", "fields": { "isTrigger": true, "radius": 0.4 } } ] },
        { "name": "Rope Input", "components": [ { "type": "RopePointerSelector", "fields": { "_ropePointLayer": 256 } } ] },
        { "id": "ropes", "name": "Ropes",
          "components": [
            { "type": "RopeSolver" },
            { "type": "RopeGenerator", "fields": { "_ropeAmountVariable": { "asset": "Data/RopeAmount" },
                "_solver": { "ref": "ropes:RopeSolver" }, "_ropeTemplate": { "template": "Templates/Rope" },
                "_ropeAmount": )" +
           std::to_string(budget) + R"( } },
            { "type": "RopeLineCutController", "fields": { "lineRenderer": { "ref": "line:LineRenderer" } } } ],
          "children": [ { "id": "line", "name": "Cut Line", "components": [ { "type": "LineRenderer" } ] } ] } ] } ] })";
}

}  // namespace

void RopeTest::SetUp() {
    EngineTest::SetUp();
    Input::Reset();
    // With a threshold of 0 the first scripted move already counts as a drag, however few pixels
    // it covers.
    EventSystem::Current().SetPixelDragThreshold(0);
    // A static flag, which would otherwise carry a press left over from one case into the next.
    InputController::IsPressed = false;
    Instantiate(*AssetDatabase::ParseTemplate(kCamera, "Camera.json"));
    Instantiate(*AssetDatabase::ParseTemplate(kInputSurface, "Input.json"));
}

void RopeTest::TearDown() {
    // Queued input, the event system and the time scale are global, so a case that stopped halfway
    // would otherwise pass them on to the next one.
    ScriptedInput::Clear();
    EventSystem::Current().Reset();
    InputController::IsPressed = false;
    Time::SetTimeScale(1);
    EngineTest::TearDown();
}

void RopeTest::MakeLevel(int budget, const std::vector<Vec2>& anchors) {
    _level = Instantiate(*AssetDatabase::ParseTemplate(LevelFile(budget), "Level_Ropes.json"));
    Transform* group = _level->GetTransform().Find("Anchors");
    auto templ = AssetDatabase::LoadTemplate("Templates/Anchor");
    // A case may build a second level; the pointers to the first level's anchors must not stay in
    // the list.
    _anchors.clear();
    for (std::size_t i = 0; i < anchors.size(); ++i) {
        SceneObject* a = Instantiate(*templ, group);
        a->SetName("Anchor " + std::to_string(i));
        a->GetTransform().SetPosition({anchors[i].x, anchors[i].y, 0});
        // Kept in the order of the argument, so that Anchor(i) is the anchor made from anchors[i].
        _anchors.push_back(a->GetComponent<RopePointBehaviour>());
    }
    // The new objects get one frame before input is switched on, and another one after it.
    Frames(1);
    InputOn();
    Frames(1);
}

void RopeTest::InputOn() {
    if (auto* input = InputController::Instance()) input->Toggle(true);
}

RopeGenerator* RopeTest::Generator() const { return _level->GetComponentInChildren<RopeGenerator>(); }
RopePointerSelector* RopeTest::Selector() const { return _level->GetComponentInChildren<RopePointerSelector>(); }
RopeLineCutController* RopeTest::Cutter() const { return _level->GetComponentInChildren<RopeLineCutController>(); }
SceneObject* RopeTest::Solver() const { return &_level->GetTransform().Find("Ropes")->GetSceneObject(); }

Vec2 RopeTest::Screen(Vec2 world) {
    Vec3 s = Camera::Main()->WorldToScreenPoint({world.x, world.y, 0});
    return {s.x, s.y};
}

void RopeTest::Gesture(Vec2 from, const std::vector<Vec2>& through, int steps, bool release) {
    ScriptedInput::PressAt(Screen(from));
    Vec2 last = from;
    for (Vec2 target : through) {
        // The cast matters: i / steps in integers would be 0 up to the last step. Each leg starts
        // where the one before ended and reaches its target exactly at i = steps.
        for (int i = 1; i <= steps; ++i) ScriptedInput::MoveTo(Screen(last + (target - last) * (float(i) / steps)));
        last = target;
    }
    if (release) ScriptedInput::Release();
}

void RopeTest::Play(int extra) {
    while (!ScriptedInput::Idle()) Frames(1);
    Frames(extra);
}

void RopeTest::Tie(int a, int b) {
    Vec3 pa = Anchor(a)->GetTransform().Position(), pb = Anchor(b)->GetTransform().Position();
    Gesture({pa.x, pa.y}, {{pb.x, pb.y}});
    Play();
}

// Ropes on their way out still hang below the solver, so they are left out by their state.
std::vector<RopeBehaviour*> RopeTest::LivingRopes() const {
    std::vector<RopeBehaviour*> out;
    for (auto* r : Solver()->GetComponentsInChildren<RopeBehaviour>())
        if (!r->IsDestroying() && !r->IsDespawning()) out.push_back(r);
    return out;
}

Rope* RopeTest::PlaceRope(Vec2 from, Vec2 to, float slack) {
    SceneObject* holder = World::CreateObject("Placed Rope", &Solver()->GetTransform());
    SceneObject* a = World::CreateObject("A", &holder->GetTransform());
    SceneObject* b = World::CreateObject("B", &holder->GetTransform());
    a->GetTransform().SetPosition({from.x, from.y, 0});
    b->GetTransform().SetPosition({to.x, to.y, 0});
    // Lives until the function returns, so the rope gets its template and both attachments within
    // the same batch in which it is created.
    World::ActivationBatch batch;
    SceneObject* sim = World::CreateObject("Sim", &holder->GetTransform());
    auto* rope = sim->AddComponent<Rope>();
    RopeTemplate t;
    // The slack is a factor: points 1 apart with a slack of 4 give a rope of length 4 that hangs
    // down, and a slack of 1 gives a straight one.
    t.length = Vec2::Distance(from, to) * slack;
    rope->SetTemplate(t);
    rope->SetStartAttachment(&a->GetTransform());
    rope->SetEndAttachment(&b->GetTransform());
    return rope;
}

}  // namespace RopeTests
