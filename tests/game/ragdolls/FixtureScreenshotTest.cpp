// The ragdoll fixture level drawn headless, with the barrel still falling: the PNG holds the
// sky, both blue stick figures, the red enemy, the grey spikes and the red barrel where the
// level puts them. The picture stays in the test folder (ragdolls-fixture.png) to be looked at.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <cstdlib>
#include <filesystem>

#include "engine/assets/AssetDatabase.h"
#include "engine/core/World.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Window.h"
#include "game/ragdolls/RagdollController.h"
#include "game/ragdolls/TNTBehaviour.h"
#include "tests/support/EngineTest.h"

using namespace Engine;
using namespace Game::Scripts::Ragdolls;

namespace {

struct Rgb {
    int r, g, b;
};

class Png {
public:
    explicit Png(const std::string& path) : _s(IMG_Load(path.c_str())) {
        if (_s) {
            SDL_Surface* c = SDL_ConvertSurfaceFormat(_s, SDL_PIXELFORMAT_ARGB8888, 0);
            SDL_FreeSurface(_s);
            _s = c;
        }
    }
    ~Png() {
        if (_s) SDL_FreeSurface(_s);
    }
    bool Ok() const { return _s != nullptr; }
    int W() const { return _s->w; }
    int H() const { return _s->h; }
    Rgb At(int x, int y) const {
        Uint32 v = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(_s->pixels) + y * _s->pitch)[x];
        return {static_cast<int>(v >> 16) & 255, static_cast<int>(v >> 8) & 255, static_cast<int>(v) & 255};
    }
    // Pixels in a box around (cx, cy) close to a colour.
    int Count(int cx, int cy, int half, Rgb want, int tol) const {
        int n = 0;
        for (int y = std::max(0, cy - half); y < std::min(H(), cy + half); ++y)
            for (int x = std::max(0, cx - half); x < std::min(W(), cx + half); ++x) {
                Rgb c = At(x, y);
                n += std::abs(c.r - want.r) <= tol && std::abs(c.g - want.g) <= tol && std::abs(c.b - want.b) <= tol;
            }
        return n;
    }

private:
    SDL_Surface* _s;
};

std::filesystem::path ShotPath() {
    const char* dir = std::getenv("TW_TEST_TMP");
    std::filesystem::path base = dir && *dir ? dir : std::filesystem::temp_directory_path();
    std::filesystem::create_directories(base);
    return base / "ragdolls-fixture.png";
}

class FixtureScreenshotTest : public TestSupport::EngineTest {};

TEST_F(FixtureScreenshotTest, FixtureLevelReadsAtAGlance) {
    WindowOptions options;
    options.headless = true;
    std::string error;
    auto window = Window::Create(options, &error);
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

    std::string path = ShotPath().string();
    ASSERT_TRUE(window->SaveScreenshot(path));
    Png png(path);
    ASSERT_TRUE(png.Ok()) << IMG_GetError();

    Camera* camera = Camera::Main();
    ASSERT_NE(camera, nullptr);
    // Painter points are logical pixels; the window is half the logical size.
    auto at = [&](Vec3 world) {
        Vec3 p = camera->WorldToPainterPoint(world);
        return std::pair<int, int>{static_cast<int>(p.x / 2), static_cast<int>(p.y / 2)};
    };
    const Rgb blue{0x2e, 0x7d, 0xf5}, red{0xf0, 0x4a, 0x4a};
    for (RagdollController* f : figures) {
        SCOPED_TRACE(f->GetSceneObject().Name());
        auto [x, y] = at(f->BaseSpine()->GetTransform().Position());
        bool enemy = f->GetSceneObject().Name() == "Enemy";
        EXPECT_GT(png.Count(x, y, 40, enemy ? red : blue, 30), 150) << "the figure's own colour around its hips";
        EXPECT_EQ(png.Count(x, y, 40, enemy ? blue : red, 30), 0) << "and not the other side's";
    }
    auto [bx, by] = at(tnt->GetTransform().Position());
    EXPECT_GT(png.Count(bx, by, 34, Rgb{0xe6, 0x2e, 0x29}, 40), 600) << "the red barrel";
    auto [sx, sy] = at({1.75f, -4.05f, 0});
    EXPECT_GT(png.Count(sx, sy, 20, Rgb{0xa8, 0xb0, 0xbd}, 40), 60) << "the grey spikes";
}

}  // namespace
