/*
 * Checks when a watch taken from a liveness object stops reading alive: on destruction, on an
 * explicit end, and separately for copies.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/core/Liveness.h"

namespace {

using Engine::Liveness;

TEST(LivenessTest, AWatchReadsAliveUntilItsObjectIsDestroyedOrEndsItsLife) {
    auto owner = std::make_optional<Liveness>();
    Liveness::Watch watch = *owner;
    Liveness::Watch second = owner->Observe();
    EXPECT_TRUE(watch.Alive());
    EXPECT_TRUE(second.Alive());
    // Resetting the optional destroys the object while both watches stay in scope, so they have to
    // answer without the object they were taken from.
    owner.reset();
    EXPECT_FALSE(watch.Alive());
    EXPECT_FALSE(second.Alive());

    Liveness ending;
    Liveness::Watch early = ending;
    ending.End();
    EXPECT_FALSE(early.Alive()) << "ended while the object still exists";
    EXPECT_FALSE(Liveness::Watch{}.Alive()) << "a watch of nothing";
}

TEST(LivenessTest, ACopyIsALifeOfItsOwn) {
    auto original = std::make_unique<Liveness>();
    Liveness copy = *original;
    Liveness::Watch ofOriginal = *original, ofCopy = copy;
    original.reset();
    EXPECT_FALSE(ofOriginal.Alive());
    EXPECT_TRUE(ofCopy.Alive());
    Liveness assigned;
    // Taken before the assignment, so the checks below show that the target neither starts a new
    // life nor joins that of its source.
    Liveness::Watch ofAssigned = assigned;
    assigned = copy;
    copy.End();
    EXPECT_TRUE(ofAssigned.Alive()) << "assignment keeps the target's own life";
    EXPECT_FALSE(ofCopy.Alive());
}

}  // namespace
