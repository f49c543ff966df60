// Closest points between a rope segment and the collider shapes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/rope/RopeGeometry.h"

using namespace Engine;
using namespace Engine::RopeGeometry;

namespace {

struct Case {
    const char* name;
    Vec3 a, b;
    float distance;  // signed: negative inside
    Vec3 normal;
    float t;  // < 0: any point along a parallel stretch will do
};

void Check(const Case& c, const SegmentHit& hit) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    EXPECT_NEAR(Vec3::Distance(hit.normal, c.normal), 0.0f, 1e-4f);
    if (c.t >= 0) {
        EXPECT_NEAR(hit.t, c.t, 1e-3f);
    }
}

TEST(RopeGeometryTest, SegmentAgainstASphere) {
    const Case cases[] = {
        {"above, crossing over the centre", {-1, 2, 0}, {1, 2, 0}, 1.5f, {0, 1, 0}, 0.5f},
        {"end nearest", {1, 0, 0}, {3, 0, 0}, 0.5f, {1, 0, 0}, 0.0f},
        {"through the sphere off centre", {-1, 0.25f, 0}, {1, 0.25f, 0}, -0.25f, {0, 1, 0}, 0.5f},
    };
    for (const Case& c : cases) Check(c, SegmentSphere(c.a, c.b, 0.5f));
}

TEST(RopeGeometryTest, SegmentAgainstACapsule) {
    // Core from (0,-1,0) to (0,1,0), radius 0.25.
    const Vec3 c0{0, -1, 0}, c1{0, 1, 0};
    const Case cases[] = {
        {"along the side", {1, -2, 0}, {1, 2, 0}, 0.75f, {1, 0, 0}, -1},
        {"across the side", {1, -1, -1}, {1, 1, 1}, 0.75f, {1, 0, 0}, 0.5f},
        {"across the top cap", {-1, 2, 0}, {1, 2, 0}, 0.75f, {0, 1, 0}, 0.5f},
        {"crossing the core at an angle", {-1, -0.5f, 0.1f}, {1, 0.5f, 0.1f}, -0.15f, {0, 0, 1}, 0.5f},
        {"parallel beside it", {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, 0.25f, {1, 0, 0}, -1},
    };
    for (const Case& c : cases) Check(c, SegmentCapsule(c.a, c.b, c0, c1, 0.25f));
}

// A segment that crosses a capsule's core (a limb pushed through the rope) leaves it square to
// itself, not sideways along the capsule: back the way it came, or, standing still, on the side
// with less of the capsule to clear.
TEST(RopeGeometryTest, ASegmentCrossingACapsulesCoreLeavesItSquareToItself) {
    // Core from (0,-1,0) to (0,1,0), radius 0.25; the segment crosses it at y 0.6.
    const Vec3 c0{0, -1, 0}, c1{0, 1, 0}, a{-1, 0.6f, 0}, b{1, 0.6f, 0};
    struct Crossing {
        const char* name;
        Vec3 approach;
        Vec3 normal;
        float distance;
    };
    const Crossing cases[] = {
        {"coming down from above", {0, -1, 0}, {0, 1, 0}, -0.65f},
        {"coming up from below", {0, 1, 0}, {0, -1, 0}, -1.85f},
        {"still: over the nearer end", {0, 0, 0}, {0, 1, 0}, -0.65f},
        {"sliding along itself: over the nearer end", {1, 0, 0}, {0, 1, 0}, -0.65f},
    };
    for (const Crossing& c : cases) {
        SCOPED_TRACE(c.name);
        const SegmentHit hit = SegmentCapsule(a, b, c0, c1, 0.25f, c.approach);
        EXPECT_NEAR(Vec3::Distance(hit.normal, c.normal), 0.0f, 1e-4f);
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        EXPECT_NEAR(hit.t, 0.5f, 1e-3f);
        // The surface point lies along the normal from the segment's point.
        EXPECT_NEAR(Vec3::Distance(a + (b - a) * hit.t - hit.normal * hit.distance, hit.shapePoint), 0.0f, 1e-4f);
    }
}

TEST(RopeGeometryTest, SegmentAgainstABox) {
    const Vec3 half{1, 0.5f, 0.5f};
    const Case cases[] = {
        {"above the top face", {-2, 1, 0}, {2, 1, 0}, 0.5f, {0, 1, 0}, 0.5f},
        {"past a corner", {2, 2, 0}, {3, 1, 0}, std::sqrt(2.0f) * 1.25f, Vec3{1, 1, 0}.Normalized(), 0.25f},
        {"dipping into the top face", {-2, 0.4f, 0}, {2, 0.4f, 0}, -0.1f, {0, 1, 0}, 0.5f},
        {"inside near the right face", {0.9f, -0.2f, 0}, {0.9f, 0.2f, 0}, -0.1f, {1, 0, 0}, 0.5f},
    };
    for (const Case& c : cases) {
        SegmentHit hit = SegmentBox(c.a, c.b, half);
        Check(c, hit);
        // The reported surface point lies on the box and along the normal from the segment.
        Vec3 p = c.a + (c.b - c.a) * hit.t;
        EXPECT_NEAR(Vec3::Distance(p - hit.normal * hit.distance, hit.shapePoint), 0.0f, 1e-4f) << c.name;
    }
}

TEST(RopeGeometryTest, SegmentAgainstACapsuleMeetsItsCoreWhereTheyComeClosest) {
    struct Case {
        const char* name;
        Vec3 a, b, c0, c1;
        float t, distance;  // parameter on the rope segment, distance to the capsule's surface
    };
    const Case cases[] = {
        {"crossing", {-1, 0, 0}, {1, 0, 0}, {0, -1, 1}, {0, 1, 1}, 0.5f, 0.75f},
        {"parallel, overlapping: the middle of the overlap", {0, 1, 0}, {2, 1, 0}, {1, 0, 0}, {4, 0, 0}, 0.75f, 0.75f},
        {"past the core's end", {3, 1, 0}, {3, 2, 0}, {-1, 0, 0}, {1, 0, 0}, 0.0f, std::sqrt(5.0f) - 0.25f},
        {"a point of rope", {0, 0, 2}, {0, 0, 2}, {-1, 0, 0}, {1, 0, 0}, 0.0f, 1.75f},
    };
    for (const Case& c : cases) {
        SegmentHit hit = SegmentCapsule(c.a, c.b, c.c0, c.c1, 0.25f);
        EXPECT_NEAR(hit.t, c.t, 1e-5f) << c.name;
        EXPECT_NEAR(hit.distance, c.distance, 1e-5f) << c.name;
        EXPECT_NEAR(hit.normal.Length(), 1.0f, 1e-5f) << c.name;
    }
}

}  // namespace
