// The ragdoll fixture level drawn headless, with the barrel still falling: the PNG holds the
// sky, both blue stick figures, the purple enemy (a colour apart from the barrels' red), the grey
// spikes and the red barrel where the level puts them. The picture stays in the test folder (ragdolls-fixture.png) to be looked at.
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Window.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ragdolls/TNTBehaviour.h"
#include "tests/support/EngineTest.h"
#include "tests/support/HeadlessScreen.h"

using namespace Engine;
using namespace Game::Scripts::Ragdolls;

namespace {

using TestSupport::Png;
using TestSupport::Rgb;

class FixtureScreenshotTest : public TestSupport::EngineTest {};

TEST_F(FixtureScreenshotTest, FixtureLevelReadsAtAGlance) {
    std::string error;
    auto window = TestSupport::OpenHeadless(&error);
    ASSERT_TRUE(window) << error;

    AssetDatabase::LoadScene("Levels/Fixture_Ragdolls");
    auto figures = World::FindObjectsOfType<RagdollController>();
    ASSERT_EQ(figures.size(), 3u);
    auto* tnt = World::FindObjectOfType<TNTBehaviour>();
    ASSERT_NE(tnt, nullptr);
    Frames(27);  // the figures tumble onto the ledge and the ground; the barrel is on its way down
    ASSERT_FALSE(tnt->HasExploded());
    ASSERT_GT(tnt->GetTransform().Position().y, -1.5f) << "still in the air";
    ASSERT_LT(tnt->Body()->Velocity().y, -1.0f) << "falling";

    Png png = TestSupport::Shoot(*window, (TestSupport::ShotFolder() / "ragdolls-fixture.png").string());
    ASSERT_TRUE(png.Ok()) << png.Error();

    Camera* camera = Camera::Main();
    ASSERT_NE(camera, nullptr);
    auto at = [&](Vec3 world) { return png.PixelOfWorld(*camera, world); };
    const Rgb blue{0x2e, 0x7d, 0xf5}, purple{0x9e, 0x29, 0x6b}, barrelRed{0xe6, 0x2e, 0x29};
    for (RagdollController* f : figures) {
        SCOPED_TRACE(f->GetSceneObject().Name());
        auto [x, y] = at(f->BaseSpine()->GetTransform().Position());
        bool enemy = f->GetSceneObject().Name() == "Enemy";
        EXPECT_GT(png.Count(x, y, 40, enemy ? purple : blue, 30), 150) << "the figure's own colour around its hips";
        EXPECT_EQ(png.Count(x, y, 40, enemy ? blue : purple, 30), 0) << "and not the other side's";
        EXPECT_EQ(png.Count(x, y, 40, barrelRed, 30), 0) << "and not a barrel's";
    }
    auto [bx, by] = at(tnt->GetTransform().Position());
    EXPECT_GT(png.Count(bx, by, 34, barrelRed, 40), 600) << "the red barrel";
    auto [sx, sy] = at({1.75f, -4.05f, 0});
    EXPECT_GT(png.Count(sx, sy, 20, Rgb{0xa8, 0xb0, 0xbd}, 40), 60) << "the grey spikes";
}

}  // namespace
