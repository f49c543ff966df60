/*
 * Checks the life of objects and components: the order in which callbacks run, when activation and
 * destruction take effect, and what survives a change of scene. A recording component appends its
 * tag and the callback's name to one shared log, which the tests compare as a whole, so a missing
 * call fails as surely as an extra one. Tests clear the log between phases to look at one phase
 * alone. Frames are run by hand with a chosen length, which decides how many fixed steps they
 * hold.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

namespace {

// Shared by all recorders, so calls from different objects land in one sequence and their relative
// order can be checked.
std::vector<std::string> g_calls;

class Recorder : public Component {
public:
    explicit Recorder(std::string tag = "r") : _tag(std::move(tag)) {}
    void Awake() override { g_calls.push_back(_tag + ".Awake"); }
    void OnEnable() override { g_calls.push_back(_tag + ".OnEnable"); }
    void Start() override { g_calls.push_back(_tag + ".Start"); }
    void FixedUpdate() override { g_calls.push_back(_tag + ".FixedUpdate"); }
    void Update() override { g_calls.push_back(_tag + ".Update"); }
    void LateUpdate() override { g_calls.push_back(_tag + ".LateUpdate"); }
    void OnDisable() override { g_calls.push_back(_tag + ".OnDisable"); }
    void OnDestroy() override { g_calls.push_back(_tag + ".OnDestroy"); }
    void OnApplicationPause(bool p) override { g_calls.push_back(_tag + ".Pause" + (p ? "1" : "0")); }
    void OnApplicationQuit() override { g_calls.push_back(_tag + ".Quit"); }

private:
    std::string _tag;
};

}  // namespace

class WorldTest : public TestSupport::EngineTest {
protected:
    // The global log outlives a single test, so it is emptied here, after the base set-up, to drop
    // whatever was logged up to then.
    void SetUp() override {
        EngineTest::SetUp();
        g_calls.clear();
    }
};

TEST_F(WorldTest, LifecycleRunsInEngineOrderWithinFrames) {
    auto* o = SceneObject::Create("o");
    o->AddComponent<Recorder>("a");
    // Both calls happen inside AddComponent, as the object is already active; Start waits for the
    // next frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    g_calls.clear();
    Frames(1, 0.02);  // exactly one fixed step
    EXPECT_EQ(g_calls, (std::vector<std::string>{"a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
    g_calls.clear();
    Frames(1, 0.05);  // two fixed steps, 0.01 s carried over
    // Start is absent because it ran in the first frame and is not repeated.
    EXPECT_EQ(g_calls,
              (std::vector<std::string>{"a.FixedUpdate", "a.FixedUpdate", "a.Update", "a.LateUpdate"}));
}

TEST_F(WorldTest, InactiveObjectWakesOnlyWhenActivatedAndChildrenFollowTheParent) {
    auto* parent = SceneObject::Create("p");
    parent->SetActive(false);
    auto* child = SceneObject::Create("c", &parent->GetTransform());
    child->AddComponent<Recorder>("c");
    EXPECT_TRUE(g_calls.empty());
    // ActiveSelf is the child's own flag, while ActiveInHierarchy also needs the parent to be
    // active. The callbacks follow the latter.
    EXPECT_TRUE(child->ActiveSelf());
    EXPECT_FALSE(child->ActiveInHierarchy());
    Frames(1);
    EXPECT_TRUE(g_calls.empty());

    parent->SetActive(true);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.Awake", "c.OnEnable"}));
    g_calls.clear();
    // No frame has run since the activation, so Start is still outstanding here; the empty log at
    // the end shows that deactivation holds it back.
    parent->SetActive(false);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.OnDisable"}));
    g_calls.clear();
    Frames(1);
    EXPECT_TRUE(g_calls.empty()) << "an inactive component never starts or updates";
}

TEST_F(WorldTest, DestroyTakesEffectAtTheEndOfTheFrameAndReferencesReadAsNone) {
    auto* o = SceneObject::Create("o");
    auto* child = SceneObject::Create("child", &o->GetTransform());
    auto* rec = child->AddComponent<Recorder>("c");
    // These references can still be asked after their targets are gone. The raw pointers o, child
    // and rec must not be used once the frame below has ended.
    ObjectRef<Recorder> ref(rec);
    ObjectRef<SceneObject> objRef(o);
    Frames(1);
    g_calls.clear();

    World::Destroy(o);
    EXPECT_TRUE(ref) << "still there until the end of the frame";
    Frames(1, 0.001);  // a frame without a physics step
    EXPECT_FALSE(ref);
    EXPECT_FALSE(objRef);
    EXPECT_EQ(ref.Get(), nullptr);
    // Destruction is only queued by the call, so the component still gets this frame's Update and
    // LateUpdate before it is disabled and destroyed. It goes because its parent does.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"c.Update", "c.LateUpdate", "c.OnDisable", "c.OnDestroy"}));
    EXPECT_EQ(World::FindObjectOfType<Recorder>(), nullptr);
}

TEST_F(WorldTest, DestroyingAComponentLeavesTheObjectAndOnDestroyMayDestroyMore) {
    // Queues another object for destruction from within its own OnDestroy, so the end-of-frame
    // pass gains work while it is running.
    struct Chain : Component {
        ObjectRef<SceneObject> next;
        void OnDestroy() override {
            if (next) World::Destroy(next.Get());
        }
    };
    auto* a = SceneObject::Create("a");
    auto* b = SceneObject::Create("b");
    a->AddComponent<Chain>()->next = b;
    ObjectRef<SceneObject> bRef(b);
    auto* rec = a->AddComponent<Recorder>("r");
    World::Destroy(rec);
    // Only components of a are queued, so a itself must still be found afterwards; b goes through
    // the OnDestroy of this one.
    World::Destroy(a->GetComponent<Chain>());
    Frames(1);
    EXPECT_NE(World::Find("a"), nullptr);
    EXPECT_EQ(a->GetComponent<Recorder>(), nullptr);
    EXPECT_FALSE(bRef) << "destroyed from OnDestroy in the same end-of-frame pass";
}

TEST_F(WorldTest, PersistentObjectsSurviveANewSceneAndFindByTypeSeesBoth) {
    auto* keep = SceneObject::Create("keep");
    keep->AddComponent<Recorder>("keep");
    World::DontDestroyOnLoad(keep);
    auto* gone = SceneObject::Create("gone");
    gone->AddComponent<Recorder>("gone");
    EXPECT_EQ(World::FindObjectsOfType<Recorder>().size(), 2u);
    g_calls.clear();
    // Replacing the scene destroys its objects before the call returns, with no frame in between.
    World::NewActiveScene("Level");
    EXPECT_EQ(g_calls, (std::vector<std::string>{"gone.OnDisable", "gone.OnDestroy"}));
    // An assertion that stops the test, because the next line dereferences the component it finds.
    ASSERT_EQ(World::FindObjectsOfType<Recorder>().size(), 1u);
    EXPECT_EQ(&World::FindObjectOfType<Recorder>()->GetSceneObject(), keep);
    EXPECT_TRUE(keep->GetScene()->persistent);
}

TEST_F(WorldTest, ActivationBatchWakesAWholeHierarchyAfterItIsWired) {
    // Notes during Awake whether its reference was already set, which tells if the wiring came
    // before the waking.
    struct Reader : Component {
        ObjectRef<SceneObject> other;
        bool sawOther = false;
        void Awake() override { sawOther = static_cast<bool>(other); }
    };
    Reader* r = nullptr;
    {
        // While the batch is in scope Awake is held back, and leaving the scope wakes the
        // component. Without the batch, Awake would run inside AddComponent, before other is
        // assigned, and sawOther would stay false.
        World::ActivationBatch batch;
        auto* a = SceneObject::Create("a");
        auto* b = SceneObject::Create("b", &a->GetTransform());
        r = a->AddComponent<Reader>();
        EXPECT_FALSE(r->HasAwoken());
        r->other = b;
    }
    EXPECT_TRUE(r->HasAwoken());
    EXPECT_TRUE(r->sawOther);
}

TEST_F(WorldTest, ApplicationCallbacksReachActiveComponentsOnly) {
    SceneObject::Create("on")->AddComponent<Recorder>("on");
    auto* off = SceneObject::Create("off");
    off->AddComponent<Recorder>("off");
    // The component has already been awake and enabled by now, so the test shows that its present
    // state decides whether it is told.
    off->SetActive(false);
    g_calls.clear();
    World::SendApplicationPause(true);
    World::SendApplicationQuit();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"on.Pause1", "on.Quit"}));
}

// Components that keep the engine's empty per-step callbacks are passed over once found out; the
// finding belongs to each component, by its own class, so a subclass that overrides one of them,
// and the other callbacks of the same component, are still called every step.
TEST_F(WorldTest, ComponentsThatOverrideAStepCallbackGetItEveryStepBesideOnesThatDoNot) {
    struct OnlyLate : Component {
        void LateUpdate() override { g_calls.push_back(GetSceneObject().Name() + ".LateUpdate"); }
    };
    struct LateAndUpdate : OnlyLate {
        void Update() override { g_calls.push_back(GetSceneObject().Name() + ".Update"); }
    };
    auto* plain = SceneObject::Create("plain")->AddComponent<OnlyLate>();
    SceneObject::Create("derived")->AddComponent<LateAndUpdate>();
    SceneObject::Create("late")->AddComponent<OnlyLate>();
    // Repeated because a component is passed over only after its callback was found empty, so a
    // wrong finding would first show in a later frame.
    for (int frame = 0; frame < 3; ++frame) {
        g_calls.clear();
        Frames(1, 0.02);
        // The order goes by callback first and by creation within it: the Update of derived
        // precedes the LateUpdate of plain, though plain was created earlier.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"derived.Update", "plain.LateUpdate", "derived.LateUpdate",
                                                     "late.LateUpdate"}))
            << "frame " << frame;
    }
    EXPECT_TRUE(plain->HasEmptyCallback(Component::UpdateCall));
    EXPECT_TRUE(plain->HasEmptyCallback(Component::FixedUpdateCall));
    EXPECT_FALSE(plain->HasEmptyCallback(Component::LateUpdateCall));
    // Disabled and enabled again, it is still called for what it overrides.
    plain->SetEnabled(false);
    g_calls.clear();
    Frames(1, 0.02);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"derived.Update", "derived.LateUpdate", "late.LateUpdate"}));
    plain->SetEnabled(true);
    g_calls.clear();
    Frames(1, 0.02);
    // Once enabled again, plain is back in its old place ahead of derived and not at the end.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"derived.Update", "plain.LateUpdate", "derived.LateUpdate",
                                                 "late.LateUpdate"}));
}
