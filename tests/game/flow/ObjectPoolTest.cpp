/*
 * Exercises a keyed object pool in a small world built in memory. One fixture helper makes a pool
 * under the key "Hit", and the tests spawn from it and check which object comes back, how many the
 * pool holds and where they hang. An object counts as in use while it is active, so a test gives
 * one back simply by deactivating it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/AssetDatabase.h"
#include "engine/platform/Log.h"
#include "game/flow/ObjectPool.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using Game::Scripts::Level::ObjectPool;
using Game::Scripts::Level::Pool;

namespace {

class ObjectPoolTest : public TestSupport::EngineTest {
protected:
    ObjectPool* MakePool(int size) {
        auto* o = World::CreateObject("Pools");
        // Kept inactive while the entry is filled in, so that the component first becomes active
        // with its list complete.
        o->SetActive(false);
        auto* pool = o->AddComponent<ObjectPool>();
        Pool p;
        p.Key = "Hit";
        p.Template.Reset(AssetDatabase::ParseTemplate(
            R"({ "objects": [ { "name": "HitEffect", "transform": { "localPosition": [1, 2, 0] } } ] })", "Hit.json"));
        p.Size = size;
        pool->Pools.push_back(p);
        o->SetActive(true);
        return pool;
    }
};

TEST_F(ObjectPoolTest, APoolIsFilledWithInactiveCopiesUnderItsHolder) {
    ObjectPool* pool = MakePool(3);
    SceneObject* holder = pool->PoolParent("Hit");
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->Name(), "Hit Parent");
    EXPECT_EQ(holder->GetTransform().Parent(), &pool->GetTransform());
    ASSERT_EQ(holder->GetTransform().ChildCount(), 3);
    for (Transform* child : holder->GetTransform().Children()) {
        EXPECT_FALSE(child->GetSceneObject().ActiveSelf());
        EXPECT_EQ(child->Position(), (Vec3{1, 2, 0}));  // the template's placement kept
    }
}

TEST_F(ObjectPoolTest, APoolOfThreeGrowsToFourWhenAllThreeAreInUseAndReusesInHandOutOrder) {
    ObjectPool* pool = MakePool(3);
    std::vector<SceneObject*> used;
    for (int i = 0; i < 3; ++i) used.push_back(pool->SpawnFromPool("Hit", {static_cast<float>(i), 0, 0}, Quat{}));
    EXPECT_EQ(pool->PoolCount("Hit"), 3);
    for (auto* o : used) {
        ASSERT_NE(o, nullptr);
        EXPECT_TRUE(o->ActiveSelf());
    }
    EXPECT_EQ(used[2]->GetTransform().Position(), (Vec3{2, 0, 0}));

    // Three of three are active, so a fourth copy has to be made; it joins the same holder.
    SceneObject* fourth = pool->SpawnFromPool("Hit");
    ASSERT_NE(fourth, nullptr);
    EXPECT_EQ(pool->PoolCount("Hit"), 4);
    EXPECT_EQ(fourth->GetTransform().Parent(), &pool->PoolParent("Hit")->GetTransform());
    for (auto* o : used) EXPECT_NE(fourth, o);

    // The oldest, once free again, is the next handed out.
    used[0]->SetActive(false);
    // The hand-out order was 0, 1, 2, 3, so used[0] is at the front of the queue again.
    EXPECT_EQ(pool->SpawnFromPool("Hit"), used[0]);
    EXPECT_EQ(pool->PoolCount("Hit"), 4);
}

TEST_F(ObjectPoolTest, DisablePoolsDeactivatesEveryObjectAndKeepsTheQueues) {
    ObjectPool* pool = MakePool(2);
    SceneObject* a = pool->SpawnFromPool("Hit");
    SceneObject* b = pool->SpawnFromPool("Hit");
    // The third spawn from a pool of two makes it grow, so DisablePools is also checked on an
    // added object.
    SceneObject* c = pool->SpawnFromPool("Hit");
    pool->DisablePools();
    for (auto* o : {a, b, c}) EXPECT_FALSE(o->ActiveSelf());
    EXPECT_EQ(pool->PoolCount("Hit"), 3);
    EXPECT_EQ(pool->SpawnFromPool("Hit"), a);
}

TEST_F(ObjectPoolTest, AnUnknownKeyGivesNothingAndAnErrorLine) {
    ObjectPool* pool = MakePool(1);
    std::vector<std::string> errors;
    // The sink writes into a local vector by reference and must be removed before that vector goes
    // away.
    int sink = Log::AddSink([&](const LogEntry& e) {
        if (e.channel == LogChannel::Error) errors.push_back(e.text);
    });
    EXPECT_EQ(pool->SpawnFromPool("Smoke"), nullptr);
    EXPECT_EQ(pool->SpawnFromPool("Smoke", {1, 1, 1}, Quat{}), nullptr);
    Log::RemoveSink(sink);
    // One line for each of the two overloads.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Pool with tag Smoke does not exist");
}

TEST_F(ObjectPoolTest, AnObjectDestroyedFromOutsideIsReplaced) {
    ObjectPool* pool = MakePool(1);
    SceneObject* a = pool->SpawnFromPool("Hit");
    // The pool is left with an entry whose object is gone. The count of 1 afterwards shows that
    // the entry is replaced, not added to.
    World::DestroyImmediate(a);
    SceneObject* b = pool->SpawnFromPool("Hit");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->ActiveSelf());
    EXPECT_EQ(pool->PoolCount("Hit"), 1);
}

}  // namespace
