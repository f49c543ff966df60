// Writes the stick figure templates (assets/Templates/Stickman.json and EnemyStickman.json):
// builds each figure in an empty world, lets RagdollController fill its stored fields
// (GetRigidbodies, SetupRagdollParts) and saves it. Run it after changing a figure's layout:
//   ragdoll_templates [assets folder]
#include <cstdio>
#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/platform/Log.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/StickFigureRenderer.h"
#include "game/ragdolls/CharacterFaceBehaviour.h"
#include "game/ragdolls/EnemyRagdollBehaviour.h"
#include "game/ragdolls/FaceSprite.h"
#include "game/ragdolls/FreezeZPosition.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ragdolls/RagdollSceneHelper.h"

using namespace Engine;
using namespace Game::Scripts::Ragdolls;

namespace {

struct PartSpec {
    const char* name;
    const char* parent;  // null for the hips
    Vec3 centre;         // relative to the hips' centre, figure upright
    bool sphere;         // else a capsule
    int direction;       // capsule axis (0 = X, 1 = Y)
    float radius, height;
    float mass;
    Vec3 jointPoint;     // where the part hangs from its parent, relative to the hips
    float lowTwist, highTwist;  // bending range about Z, degrees
    bool enemyOnly;
};

// About 1.9 units tall and 10 kg. Elbows and knees bend one way only; the head nods a little.
const std::vector<PartSpec>& Parts() {
    static const std::vector<PartSpec> parts = {
        {"Hips", nullptr, {0, 0, 0}, false, 0, 0.12f, 0.36f, 1.4f, {}, 0, 0, false},
        {"Chest", "Hips", {0, 0.34f, 0}, false, 1, 0.13f, 0.46f, 1.9f, {0, 0.11f, 0}, -25, 25, false},
        {"Head", "Chest", {0, 0.82f, 0}, true, 1, 0.24f, 0, 0.9f, {0, 0.59f, 0}, -35, 35, false},
        {"UpperArmL", "Chest", {-0.33f, 0.48f, 0}, false, 0, 0.06f, 0.32f, 0.5f, {-0.17f, 0.48f, 0}, -100, 100, false},
        {"LowerArmL", "UpperArmL", {-0.63f, 0.48f, 0}, false, 0, 0.055f, 0.3f, 0.4f, {-0.49f, 0.48f, 0}, -130, 0, false},
        {"UpperArmR", "Chest", {0.33f, 0.48f, 0}, false, 0, 0.06f, 0.32f, 0.5f, {0.17f, 0.48f, 0}, -100, 100, false},
        {"LowerArmR", "UpperArmR", {0.63f, 0.48f, 0}, false, 0, 0.055f, 0.3f, 0.4f, {0.49f, 0.48f, 0}, 0, 130, false},
        {"UpperLegL", "Hips", {-0.1f, -0.31f, 0}, false, 1, 0.08f, 0.44f, 1.1f, {-0.1f, -0.09f, 0}, -90, 45, false},
        {"LowerLegL", "UpperLegL", {-0.1f, -0.75f, 0}, false, 1, 0.07f, 0.44f, 0.8f, {-0.1f, -0.53f, 0}, 0, 130, false},
        {"UpperLegR", "Hips", {0.1f, -0.31f, 0}, false, 1, 0.08f, 0.44f, 1.1f, {0.1f, -0.09f, 0}, -45, 90, false},
        {"LowerLegR", "UpperLegR", {0.1f, -0.75f, 0}, false, 1, 0.07f, 0.44f, 0.8f, {0.1f, -0.53f, 0}, 0, 130, false},
        {"HandL", "LowerArmL", {-0.83f, 0.48f, 0}, true, 0, 0.075f, 0, 0.25f, {-0.78f, 0.48f, 0}, -40, 40, true},
        {"HandR", "LowerArmR", {0.83f, 0.48f, 0}, true, 0, 0.075f, 0, 0.25f, {0.78f, 0.48f, 0}, -40, 40, true},
    };
    return parts;
}

struct FigureStyle {
    std::string name;
    Color color;
    bool enemy;
    // Sprite paths of the faces: happy, nervous, scared, dead.
    const char* faces[4];
};

SceneObject* BuildFigure(const FigureStyle& style) {
    World::ActivationBatch batch;
    SceneObject* root = World::CreateObject(style.name);
    root->SetTag(style.enemy ? "Enemy" : "Player");
    auto* character = root->AddComponent<Rigidbody>();
    character->SetIsKinematic(true);
    character->SetUseGravity(false);
    auto* controller = root->AddComponent<RagdollController>();
    auto* renderer = root->AddComponent<StickFigureRenderer>();
    renderer->SetColor(style.color);
    renderer->SetLimbWidth(0.15f);
    renderer->SetHeadRadius(0.3f);
    renderer->Limbs().clear();
    auto* helper = root->AddComponent<RagdollSceneHelper>();
    helper->Controller.Reset(controller);

    std::vector<Rigidbody*> bodies;
    std::vector<const PartSpec*> specs;
    for (const PartSpec& p : Parts()) {
        if (p.enemyOnly && !style.enemy) continue;
        SceneObject* o = World::CreateObject(p.name, &root->GetTransform());
        o->GetTransform().SetLocalPosition(p.centre);
        if (p.sphere) {
            o->AddComponent<SphereCollider>()->SetRadius(p.radius);
        } else {
            auto* cap = o->AddComponent<CapsuleCollider>();
            cap->SetRadius(p.radius);
            cap->SetHeight(p.height);
            cap->SetDirection(p.direction);
        }
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetMass(p.mass);
        rb->SetAngularDrag(0.5f);
        rb->SetConstraints(RigidbodyConstraints::FreezePositionZ | RigidbodyConstraints::FreezeRotationX |
                           RigidbodyConstraints::FreezeRotationY);
        o->AddComponent<FreezeZPosition>();
        bodies.push_back(rb);
        specs.push_back(&p);

        // What the player sees: a thick limb from joint to joint along the part.
        if (p.sphere) {
            if (std::string(p.name) != "Head") renderer->AddLimb(&o->GetTransform(), {}, {});
        } else if (std::string(p.name) == "Hips") {
            renderer->AddLimb(&o->GetTransform(), {-0.1f, -0.05f, 0}, {0.1f, -0.05f, 0});
        } else {
            Vec3 axis = p.direction == 0 ? Vec3::Right() : Vec3::Up();
            float half = p.height * 0.5f;
            renderer->AddLimb(&o->GetTransform(), axis * -half, axis * half);
        }
    }
    auto find = [&](const char* name) -> Rigidbody* {
        for (Rigidbody* rb : bodies)
            if (rb->GetSceneObject().Name() == name) return rb;
        return nullptr;
    };
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const PartSpec& p = *specs[i];
        if (!p.parent) continue;
        auto* j = bodies[i]->GetSceneObject().AddComponent<CharacterJoint>();
        j->SetAxis({0, 0, 1});
        j->SetSwingAxis({0, 1, 0});
        j->SetAnchor(p.jointPoint - p.centre);
        j->SetConnectedBody(find(p.parent));
        j->SetLowTwistLimit(p.lowTwist);
        j->SetHighTwistLimit(p.highTwist);
        j->SetSwing1Limit(5);
        j->SetSwing2Limit(5);
    }

    Rigidbody* head = find("Head");
    renderer->SetHead(&head->GetTransform());
    // The face: a trigger around the head that notices spikes, and one object per expression.
    SceneObject* face = World::CreateObject("Face", &head->GetTransform());
    auto* faceTrigger = face->AddComponent<SphereCollider>();
    faceTrigger->SetRadius(0.8f);
    faceTrigger->SetIsTrigger(true);
    auto* faceBehaviour = face->AddComponent<CharacterFaceBehaviour>();
    const char* faces[] = {"Happy", "Nervous", "Scared", "Dead"};
    for (int i = 0; i < 4; ++i) {
        SceneObject* f = World::CreateObject(faces[i], &face->GetTransform());
        f->AddComponent<FaceSprite>()->SetSprite(style.faces[i]);
        f->SetActive(i == 0);
        faceBehaviour->FaceTypes().Set(static_cast<FaceType>(i), f);
    }
    renderer->SetFace(style.faces[0]);

    // The motion trail follows the hips.
    auto* trail = find("Hips")->GetSceneObject().AddComponent<TrailRenderer>();
    trail->SetTrailTime(0.35f);
    trail->SetWidths(0.34f, 0.0f);
    trail->SetColors({style.color.r, style.color.g, style.color.b, 0.35f}, {style.color.r, style.color.g, style.color.b, 0});
    trail->SetSortingOrder(-1);

    if (style.enemy) {
        auto* enemy = root->AddComponent<EnemyRagdollBehaviour>();
        enemy->SetJumpForce(-4);
        enemy->Hands().emplace_back(find("HandL"));
        enemy->Hands().emplace_back(find("HandR"));
    }

    // Authoring: the stored fields come from the hierarchy just built.
    controller->GetRigidbodies();
    controller->SetupRagdollParts();
    controller->SetFaceBehaviour(faceBehaviour);
    controller->SetTrailRenderer(trail);
    return root;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) AssetDatabase::SetRoot(argv[1]);
    try {
        const FigureStyle styles[] = {
            // The player's figures: bright blue, friendly faces.
            {"Stickman", {0.18f, 0.49f, 0.96f, 1}, false,
             {"Sprites/FaceHappy", "Sprites/FaceNervous", "Sprites/FaceScared", "Sprites/FaceDead"}},
            // Enemies: a deep purple-red apart from the red barrels, angry brows and teeth.
            {"EnemyStickman", {0.62f, 0.16f, 0.42f, 1}, true,
             {"Sprites/EnemyFaceHappy", "Sprites/EnemyFaceNervous", "Sprites/EnemyFaceScared", "Sprites/FaceDead"}},
        };
        for (const FigureStyle& s : styles) {
            SceneObject* figure = BuildFigure(s);
            AssetDatabase::SaveTemplate(*figure, "Templates/" + s.name);
            std::printf("wrote Templates/%s\n", s.name.c_str());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ragdoll_templates: %s\n", e.what());
        return 1;
    }
    World::Reset();
    return 0;
}
