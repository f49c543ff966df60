/*
 * Checks how the one shared instance of a component is found, woken and replaced. Director counts
 * its OnAwake calls and Reader asks for the instance from its own Awake, which lets the tests tell
 * who holds the role and how often it was woken.
 */
#include "foundation/SingletonBehaviour.h"

#include <gtest/gtest.h>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "tests/support/EngineTest.h"

using Engine::LogChannel;
using Engine::SceneObject;
using Engine::World;

namespace TestGame {

class Director : public ZorbetUtils::SingletonBehaviour<Director> {
public:
    int awakened = 0;

protected:
    // Counts accepted instances only: a duplicate stays at 0.
    void OnAwake() override { ++awakened; }
};

// Reads the singleton while waking, before the singleton's own creation callback may have run.
class Reader : public Engine::Component {
public:
    Director* seen = nullptr;
    void Awake() override { seen = Director::Instance(); }
};

}  // namespace TestGame

using TestGame::Director;

class SingletonBehaviourTest : public TestSupport::EngineTest {};

TEST_F(SingletonBehaviourTest, FirstInstanceAwakensOnceAndDuplicatesRemoveThemselves) {
    SceneObject* a = SceneObject::Create("A");
    Director* first = a->AddComponent<Director>();
    EXPECT_EQ(Director::Instance(), first);
    EXPECT_EQ(first->awakened, 1);

    SceneObject* b = SceneObject::Create("B");
    Director* duplicate = b->AddComponent<Director>();
    EXPECT_EQ(duplicate->awakened, 0);
    EXPECT_TRUE(b->IsDestroying());
    // The duplicate is marked at once, but its removal is checked after a frame has run.
    Frames(1);
    EXPECT_EQ(World::Find("B"), nullptr);
    EXPECT_EQ(Director::Instance(), first);
    EXPECT_EQ(first->awakened, 1);
}

TEST_F(SingletonBehaviourTest, ReadBeforeItsOwnCreationCallbackFindsAndAwakensItOnce) {
    Director* director = nullptr;
    TestGame::Reader* reader = nullptr;
    {
        // Reader is added first within the batch, so its Awake must find a Director whose own
        // callback is still to come.
        World::ActivationBatch batch;
        SceneObject* r = SceneObject::Create("Reader");
        reader = r->AddComponent<TestGame::Reader>();
        SceneObject* d = SceneObject::Create("Director");
        director = d->AddComponent<Director>();
    }
    EXPECT_EQ(reader->seen, director);
    EXPECT_EQ(director->awakened, 1);
    EXPECT_FALSE(director->GetSceneObject().IsDestroying());
}

TEST_F(SingletonBehaviourTest, MissingInstanceIsNullAndReportedEachTime) {
    Engine::LogCapture log;
    EXPECT_EQ(Director::Instance(), nullptr);
    EXPECT_EQ(Director::Instance(), nullptr);
    // Two identical lines, one per read: a failed lookup is not remembered.
    EXPECT_EQ(log.Lines(LogChannel::Error),
              std::vector<std::string>(2, "An instance of TestGame::Director is needed in the scene, but there is none."));
}

TEST_F(SingletonBehaviourTest, DestroyedInstanceIsLookedUpAgain) {
    SceneObject* a = SceneObject::Create("A");
    Director* first = a->AddComponent<Director>();
    EXPECT_EQ(Director::Instance(), first);
    // No frame passes between this and the next Director, which must be accepted as the new
    // instance and not treated as a duplicate.
    World::DestroyImmediate(a);
    Engine::LogCapture log;
    SceneObject* b = SceneObject::Create("B");
    Director* second = b->AddComponent<Director>();
    EXPECT_EQ(Director::Instance(), second);
    EXPECT_EQ(second->awakened, 1);
    EXPECT_EQ(log.Count(LogChannel::Error), 0u);
}
