#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/SceneObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Screen.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

namespace {

class CameraTest : public TestSupport::EngineTest {
protected:
    Camera* MakeCamera(Vec3 position, Vec3 euler, float fov, const char* tag = "MainCamera") {
        SceneObject* o = SceneObject::Create("Camera");
        o->SetTag(tag);
        o->GetTransform().SetPosition(position);
        o->GetTransform().SetEulerAngles(euler);
        Camera* c = o->AddComponent<Camera>();
        c->SetFieldOfView(fov);
        return c;
    }
};

void ExpectNear(Vec3 a, Vec3 b, float tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST_F(CameraTest, ScreenAndWorldPointsRoundTrip) {
    struct Case {
        Vec3 position, euler;
        float fov;
    };
    const Case cameras[] = {
        {{0, 0, -10}, {0, 0, 0}, 60},
        {{3, -2, -25}, {0, 0, 0}, 40},
        {{1, 4, -8}, {10, -15, 5}, 75},
    };
    const Vec3 worldPoints[] = {{0, 0, 0}, {2.5f, -4, 0}, {-3, 5, 7}, {0.1f, 0.2f, -5}};
    for (const Case& cc : cameras) {
        Camera* cam = MakeCamera(cc.position, cc.euler, cc.fov);
        for (Vec3 w : worldPoints) {
            Vec3 s = cam->WorldToScreenPoint(w);
            ASSERT_GT(s.z, 0) << "test point behind the camera";
            ExpectNear(cam->ScreenToWorldPoint(s), w, 1e-3f);
            // The screen ray passes through the point, at the point's distance along it.
            Ray ray = cam->ScreenPointToRay(s);
            EXPECT_NEAR(ray.direction.Length(), 1.0f, 1e-5f);
            float along = Vec3::Dot(w - ray.origin, ray.direction);
            ExpectNear(ray.GetPoint(along), w, 2e-3f);
            // Viewport points are screen points over the screen size.
            Vec3 v = cam->WorldToViewportPoint(w);
            EXPECT_NEAR(v.x * Screen::Width(), s.x, 1e-2f);
            ExpectNear(cam->ViewportToWorldPoint(v), w, 1e-3f);
        }
        World::DestroyImmediate(&cam->GetSceneObject());
    }
}

TEST_F(CameraTest, ProjectionFollowsFieldOfViewAndScreenConventions) {
    Camera* cam = MakeCamera({0, 0, -10}, {0, 0, 0}, 60);
    // The optical axis hits the screen centre.
    ExpectNear(cam->WorldToScreenPoint({0, 0, 0}), {540, 960, 10}, 1e-3f);
    // At distance d the screen's half height spans d * tan(fov / 2) world units.
    float halfHeight = 10 * std::tan(30 * Mathf::Deg2Rad);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, halfHeight, 0}).y, 1920, 1e-2f);
    EXPECT_NEAR(cam->WorldToScreenPoint({0, -halfHeight, 0}).y, 0, 1e-2f);
    // Screen y grows upwards, painter y downwards; x grows to the right in both.
    EXPECT_GT(cam->WorldToScreenPoint({1, 1, 0}).x, 540);
    EXPECT_NEAR(cam->WorldToPainterPoint({0, halfHeight, 0}).y, 0, 1e-2f);
    // A point 0.5 units in front of the camera under the screen centre.
    ExpectNear(cam->ScreenToWorldPoint({540, 960, 0.5f}), {0, 0, -9.5f}, 1e-4f);
    EXPECT_NEAR(cam->PixelsPerUnitAt(10), 1920 / (2 * halfHeight), 1e-2f);
}

TEST_F(CameraTest, MainPrefersTheTaggedEnabledCamera) {
    EXPECT_EQ(Camera::Main(), nullptr);
    Camera* other = MakeCamera({0, 0, -5}, {}, 60, "Untagged");
    EXPECT_EQ(Camera::Main(), other);
    Camera* main = MakeCamera({0, 0, -10}, {}, 60);
    EXPECT_EQ(Camera::Main(), main);
    main->SetEnabled(false);
    EXPECT_EQ(Camera::Main(), other);
    main->SetEnabled(true);
    World::DestroyImmediate(&main->GetSceneObject());
    EXPECT_EQ(Camera::Main(), other);
    other->GetSceneObject().SetActive(false);
    EXPECT_EQ(Camera::Main(), nullptr);
}

}  // namespace
