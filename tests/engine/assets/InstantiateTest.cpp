// Instantiate: deep copies of templates and of live hierarchies, with references remapped.
#include <gtest/gtest.h>

#include "tests/engine/assets/TestComponents.h"

using namespace Engine;
using namespace AssetTests;

namespace {

class InstantiateTest : public AssetTest {};

// The references run up, down and sideways, and the root's component and the hand's point at each
// other. So whichever order the copy visits objects in, some reference is met before its target
// has been copied, and a single pass that remaps as it goes would fail here.
TEST_F(InstantiateTest, ReferencesInsideACopiedHierarchyPointIntoTheCopy) {
    SceneObject* outside = World::CreateObject("Outside");
    // Nothing points at this component and its own references stay unset; the last check uses it
    // to see that the copy wrote nothing into an object outside the hierarchy.
    auto* outsideEverything = outside->AddComponent<Everything>();
    SceneObject* root = World::CreateObject("Root");
    SceneObject* arm = World::CreateObject("Arm", &root->GetTransform());
    SceneObject* hand = World::CreateObject("Hand", &arm->GetTransform());
    SceneObject* leg = World::CreateObject("Leg", &root->GetTransform());
    auto* re = root->AddComponent<Everything>();
    auto* he = hand->AddComponent<Everything>();
    auto* le = leg->AddComponent<Everything>();
    le->other.Reset(arm);               // a sibling
    le->peer.Reset(he);                 // a component under the sibling
    re->other.Reset(hand);              // a descendant
    re->peer.Reset(he);                 // a component of a descendant
    re->anchor.Reset(&arm->GetTransform());
    // One list holds both a target inside the hierarchy and one outside, so remapping has to be
    // decided element by element.
    re->targets = {ObjectRef<SceneObject>(root), ObjectRef<SceneObject>(outside)};
    he->peer.Reset(re);                 // up to the root's component
    he->other.Reset(outside);           // outside the copied hierarchy
    he->anchor.Reset(&outside->GetTransform());

    SceneObject* copy = Instantiate(*root);
    ASSERT_NE(copy, root);
    // Children keep their creation order in the copy: Arm was made before Leg, so it is child 0
    // and Leg is child 1.
    SceneObject* copyArm = &copy->GetTransform().GetChild(0)->GetSceneObject();
    SceneObject* copyHand = &copyArm->GetTransform().GetChild(0)->GetSceneObject();
    auto* ce = copy->GetComponent<Everything>();
    auto* che = copyHand->GetComponent<Everything>();
    ASSERT_NE(ce, nullptr);
    ASSERT_NE(che, nullptr);
    EXPECT_NE(ce, re);

    EXPECT_EQ(ce->other.Get(), copyHand);
    EXPECT_EQ(ce->peer.Get(), che);
    // The anchor is a reference to a Transform, which no AddComponent call created, yet it must be
    // remapped like the other components.
    EXPECT_EQ(ce->anchor.Get(), &copyArm->GetTransform());
    ASSERT_EQ(ce->targets.size(), 2u);
    EXPECT_EQ(ce->targets[0].Get(), copy);
    EXPECT_EQ(ce->targets[1].Get(), outside);
    EXPECT_EQ(che->peer.Get(), ce);
    EXPECT_EQ(che->other.Get(), outside);
    EXPECT_EQ(che->anchor.Get(), &outside->GetTransform());
    ASSERT_EQ(copy->GetTransform().ChildCount(), 2);
    auto* cle = copy->GetTransform().GetChild(1)->GetSceneObject().GetComponent<Everything>();
    EXPECT_EQ(cle->other.Get(), copyArm);
    EXPECT_EQ(cle->peer.Get(), che);

    // The original is untouched.
    EXPECT_EQ(re->other.Get(), hand);
    EXPECT_EQ(he->peer.Get(), re);
    EXPECT_EQ(outsideEverything->peer.Get(), nullptr);
}

// The child's world position is (10,0,0) + 2 * (1,1,0) = (12,2,0). A copy without a parent must
// end up there, not at the local (1,1,0).
TEST_F(InstantiateTest, CopyOfAChildTakesItsWorldPoseOrItsLocalPoseUnderANewParent) {
    SceneObject* parent = World::CreateObject("Parent");
    parent->GetTransform().SetLocalPosition({10, 0, 0});
    parent->GetTransform().SetLocalScale({2, 2, 2});
    SceneObject* child = World::CreateObject("Child", &parent->GetTransform());
    child->GetTransform().SetLocalPosition({1, 1, 0});

    SceneObject* loose = Instantiate(*child);
    EXPECT_EQ(loose->GetTransform().Parent(), nullptr);
    EXPECT_EQ(loose->GetTransform().Position(), child->GetTransform().Position());
    // The child's own scale was never set, so the 2 comes wholly from the old parent and has to be
    // carried over into the parentless copy.
    EXPECT_EQ(loose->GetTransform().LossyScale(), (Vec3{2, 2, 2}));

    SceneObject* holder = World::CreateObject("Holder");
    holder->GetTransform().SetLocalPosition({0, 5, 0});
    SceneObject* placed = Instantiate(*child, &holder->GetTransform());
    EXPECT_EQ(placed->GetTransform().Parent(), &holder->GetTransform());
    // With a parent given, the local pose is kept instead: (1,1,0) under a holder at (0,5,0) with
    // unit scale gives the world position (1,6,0).
    EXPECT_EQ(placed->GetTransform().LocalPosition(), (Vec3{1, 1, 0}));
    EXPECT_EQ(placed->GetTransform().Position(), (Vec3{1, 6, 0}));
}

TEST_F(InstantiateTest, TemplateCopiesAreIndependentAndWakeOnCreation) {
    // The id "q" is used by two kinds of field: Probe's target takes the object itself, while
    // needed takes the Everything on it. That Everything is listed after the component that refers
    // to it, so the order within an object must not matter.
    Write("Templates/Pair", R"({ "objects": [ { "id": "p", "name": "Pair",
        "components": [ { "type": "Probe", "fields": { "label": "p", "target": { "ref": "q" } } } ],
        "children": [ { "id": "q", "name": "Q", "components": [ { "type": "NeedsEverything", "fields": { "needed": { "ref": "q" } } },
                                                                 { "type": "Everything" } ] } ] } ] })");
    auto t = AssetDatabase::LoadTemplate("Templates/Pair");
    EXPECT_TRUE(World::AllObjects().empty());  // loading a template puts nothing in the world
    Probe::Calls().clear();
    SceneObject* a = Instantiate(*t);
    SceneObject* b = Instantiate(*t);
    // The log is one flat sequence, so it also shows that the first copy was awake and enabled
    // before the second Instantiate began.
    EXPECT_EQ(Probe::Calls(), (std::vector<std::string>{"p.Awake", "p.OnEnable", "p.Awake", "p.OnEnable"}));
    SceneObject* qa = &a->GetTransform().GetChild(0)->GetSceneObject();
    SceneObject* qb = &b->GetTransform().GetChild(0)->GetSceneObject();
    EXPECT_EQ(a->GetComponent<Probe>()->target.Get(), qa);
    EXPECT_EQ(b->GetComponent<Probe>()->target.Get(), qb);
    EXPECT_EQ(qa->GetComponent<NeedsEverything>()->needed.Get(), qa->GetComponent<Everything>());
    // Probe records this inside Awake, so it holds only if references are wired before the first
    // lifecycle call.
    EXPECT_TRUE(a->GetComponent<Probe>()->targetWiredAtAwake);
    // Destroying one copy must leave the other's reference alone, which would fail if the two
    // shared a target.
    World::DestroyImmediate(a);
    EXPECT_EQ(b->GetComponent<Probe>()->target.Get(), qb);
}

TEST_F(InstantiateTest, CopyUnderAnInactiveParentWaitsToWake) {
    Write("Templates/One", R"({ "objects": [ { "name": "One", "components": [ { "type": "Probe", "fields": { "label": "one" } } ] } ] })");
    SceneObject* pool = World::CreateObject("Pool");
    pool->SetActive(false);
    SceneObject* item = Instantiate(*AssetDatabase::LoadTemplate("Templates/One"), &pool->GetTransform());
    EXPECT_TRUE(Probe::Calls().empty());
    EXPECT_FALSE(item->ActiveInHierarchy());
    // Activating the parent is what finally wakes the item, with Awake still ahead of OnEnable.
    pool->SetActive(true);
    EXPECT_EQ(Probe::Calls(), (std::vector<std::string>{"one.Awake", "one.OnEnable"}));
}

TEST_F(InstantiateTest, ReferenceToADestroyedOutsideObjectCopiesAsNone) {
    SceneObject* gone = World::CreateObject("Gone");
    SceneObject* root = World::CreateObject("Root");
    auto* e = root->AddComponent<Everything>();
    e->other.Reset(gone);
    World::DestroyImmediate(gone);
    SceneObject* copy = Instantiate(*root);
    // The copy gets a reference that is plainly none, not one that still remembers the destroyed
    // object.
    EXPECT_TRUE(copy->GetComponent<Everything>()->other.IsNone());
}

TEST_F(InstantiateTest, CopyingAnUnregisteredComponentIsAnErrorAndCreatesNothing) {
    // Local has no TW_REGISTER_COMPONENT line. AddComponent accepts it all the same, so the error
    // appears only when it is copied.
    struct Local : Component {};
    SceneObject* root = World::CreateObject("Root");
    root->AddComponent<Local>();
    // Counted after the root exists, so even a half-built copy left behind would change the
    // number.
    auto before = World::AllObjects().size();
    try {
        Instantiate(*root);
        FAIL() << "expected an AssetError";
    } catch (const AssetError& e) {
        EXPECT_NE(std::string(e.what()).find("Local"), std::string::npos) << e.what();
    }
    EXPECT_EQ(World::AllObjects().size(), before);
}

}  // namespace
