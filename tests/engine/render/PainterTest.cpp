// The SDL painter on the headless target: shapes land on the pixels they should, sprites and
// texts are made once and kept, the window reports quit events and follows resolution changes.
#include <gtest/gtest.h>

#include <SDL2/SDL_image.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/assets/AssetDatabase.h"
#include "engine/render/Screen.h"
#include "engine/render/Window.h"
#include "tests/support/EngineTest.h"
#include "tests/support/TempDir.h"

using namespace Engine;

namespace {

struct Rgba {
    int r, g, b, a;
};

class PainterTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        WindowOptions o;
        o.headless = true;  // 540x960: half a logical pixel per output pixel
        window = Window::Create(o);
        ASSERT_TRUE(window);
        painter = &window->GetPainter();
    }
    void TearDown() override {
        window.reset();
        EngineTest::TearDown();
    }
    // Draws on a black screen and returns the output pixel under a logical point.
    Rgba Pixel(Vec2 logical) {
        SDL_RenderFlush(window->Renderer());
        Vec2 px = painter->ToPixels(logical);
        SDL_Rect r{static_cast<int>(px.x), static_cast<int>(px.y), 1, 1};
        Uint32 v = 0;
        SDL_RenderReadPixels(window->Renderer(), &r, SDL_PIXELFORMAT_ARGB8888, &v, 4);
        return {static_cast<int>(v >> 16) & 255, static_cast<int>(v >> 8) & 255, static_cast<int>(v) & 255,
                static_cast<int>(v >> 24) & 255};
    }
    void Fresh() {
        painter->BeginFrame();
        painter->Clear(Color::Black());
    }
    std::unique_ptr<Window> window;
    SdlPainter* painter = nullptr;
};

bool Is(Rgba p, int r, int g, int b, int tol = 3) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

TEST_F(PainterTest, ShapesCoverTheirPixelsAndNothingElse) {
    const Color red{1, 0, 0, 1};
    struct Case {
        const char* name;
        std::function<void(Painter&)> draw;
        Vec2 inside, outside;
    };
    const Case cases[] = {
        {"rect", [&](Painter& p) { p.FillRect({100, 100, 200, 100}, red); }, {110, 110}, {90, 110}},
        {"rounded rect", [&](Painter& p) { p.FillRoundedRect({100, 100, 200, 200}, 60, red); }, {200, 104}, {104, 104}},
        {"circle", [&](Painter& p) { p.FillCircle({500, 500}, 80, red); }, {500, 570}, {560, 560}},
        {"large circle", [&](Painter& p) { p.FillCircle({540, 960}, 500, red); }, {540, 1440}, {900, 1320}},
        {"ring", [&](Painter& p) { p.StrokeCircle({500, 500}, 80, 20, red); }, {580, 500}, {500, 500}},
        {"polyline with round caps", [&](Painter& p) { p.Polyline({{100, 400}, {600, 400}}, 40, {red}); },
         {615, 400}, {100, 430}},
        {"bent polyline", [&](Painter& p) { p.Polyline({{100, 800}, {400, 1100}, {700, 800}}, 30, {red}); },
         {400, 1090}, {400, 1000}},
        // Colours that change along the line take the strip of quads, rims and joins.
        {"polyline in colours", [&](Painter& p) {
             p.Polyline({{100, 400}, {400, 400}, {400, 900}}, 30, {red, red, Color{0, 1, 0, 1}});
         }, {250, 405}, {250, 440}},
        {"triangle", [&](Painter& p) { p.FillConvex({{100, 100}, {300, 100}, {100, 300}}, red); }, {120, 120},
         {250, 250}},
        {"geometry", [&](Painter& p) {
             p.Geometry(nullptr, {{{100, 100}, red, {}}, {{300, 100}, red, {}}, {{300, 300}, red, {}}}, {});
         }, {280, 120}, {120, 280}},
    };
    for (const Case& c : cases) {
        Fresh();
        c.draw(*painter);
        painter->EndFrame();
        EXPECT_TRUE(Is(Pixel(c.inside), 255, 0, 0)) << c.name << " inside";
        EXPECT_TRUE(Is(Pixel(c.outside), 0, 0, 0)) << c.name << " outside";
    }
}

TEST_F(PainterTest, TranslucentShapesBlendAndClipsHoldBack) {
    Fresh();
    painter->FillRect({0, 0, 1080, 1920}, Color::White());
    painter->FillRoundedRect({100, 100, 400, 400}, 40, Color{0, 0, 0, 0.5f});
    painter->FillCircle({800, 800}, 60, Color{0, 0, 1, 0.5f});
    painter->PushClip({0, 1000, 1080, 500});
    painter->FillRect({0, 900, 1080, 200}, Color::Red());
    painter->PopClip();
    painter->EndFrame();
    EXPECT_TRUE(Is(Pixel({300, 300}), 128, 128, 128, 4));
    EXPECT_TRUE(Is(Pixel({800, 800}), 128, 128, 255, 12));
    EXPECT_TRUE(Is(Pixel({540, 1050}), 255, 0, 0));   // inside the clip
    EXPECT_TRUE(Is(Pixel({540, 950}), 255, 255, 255));  // cut off
}

TEST_F(PainterTest, RoundedRectCornersMatchTheirSidesAndStopAtTheEdges) {
    // At 540x960 the rectangle covers output pixels 50..249 in x and y with 20-pixel corners.
    Fresh();
    painter->FillRect({0, 0, 1080, 1920}, Color::White());
    painter->FillRoundedRect({100, 100, 400, 400}, 40, Color{0, 0, 0.5f, 0.5f});
    painter->EndFrame();
    auto at = [&](int x, int y) { return Pixel({x * 2.0f + 1, y * 2.0f + 1}); };
    const Rgba side = at(150, 52);
    EXPECT_TRUE(Is(side, 128, 128, 191, 3));
    struct Corner {
        const char* name;
        int insideX, insideY;  // fully covered, inside the corner's quarter
        int tipX, tipY;        // the rectangle's own corner pixel, outside the arc
    };
    const Corner corners[] = {{"top left", 60, 60, 50, 50},
                              {"top right", 239, 60, 249, 50},
                              {"bottom left", 60, 239, 50, 249},
                              {"bottom right", 239, 239, 249, 249}};
    for (const Corner& c : corners) {
        const Rgba in = at(c.insideX, c.insideY);
        EXPECT_TRUE(Is(in, side.r, side.g, side.b, 1)) << c.name << ": the corner has the sides' colour";
        EXPECT_TRUE(Is(at(c.tipX, c.tipY), 255, 255, 255)) << c.name << ": the arc cuts the corner off";
    }
    // The straight sides end on pixel boundaries: the first pixel outside is untouched.
    EXPECT_TRUE(Is(at(49, 150), 255, 255, 255));
    EXPECT_TRUE(Is(at(250, 150), 255, 255, 255));
    EXPECT_TRUE(Is(at(150, 49), 255, 255, 255));
    EXPECT_TRUE(Is(at(150, 250), 255, 255, 255));
    EXPECT_TRUE(Is(at(50, 150), side.r, side.g, side.b, 1));
    EXPECT_TRUE(Is(at(249, 150), side.r, side.g, side.b, 1));
}

TEST_F(PainterTest, OutlinedPolylinesShowEveryOutlineUnderEveryFill) {
    const Color rim{0.1f, 0.2f, 0.5f, 1};
    auto frame = [&](const std::vector<std::vector<Vec2>>& lines, bool together, Color fill) {
        Fresh();
        painter->FillRect({0, 0, 1080, 1920}, Color{0.9f, 0.9f, 1, 1});
        if (together) painter->OutlinedPolylines(lines, 40, fill, 8, rim);
        else painter->Painter::OutlinedPolylines(lines, 40, fill, 8, rim);  // outlines, then fills
        painter->EndFrame();
        SDL_RenderFlush(window->Renderer());
        std::vector<Uint32> pixels(540 * 960);
        SDL_RenderReadPixels(window->Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(), 540 * 4);
        return pixels;
    };
    // Lines whose fills do not overlap look the same drawn at once or one after the other.
    const std::vector<std::vector<Vec2>> apartLines = {{{200, 300}, {500, 600}, {200, 900}}, {{800, 300}, {800, 1200}}};
    struct Case {
        const char* name;
        Color fill;
    };
    const Case cases[] = {{"opaque", Color{0.2f, 0.5f, 1, 1}}, {"translucent fill", Color{1, 0.3f, 0.2f, 0.5f}}};
    for (const Case& c : cases) {
        const std::vector<Uint32> together = frame(apartLines, true, c.fill), apart = frame(apartLines, false, c.fill);
        int worst = 0, inked = 0;
        for (std::size_t i = 0; i < together.size(); ++i) {
            for (int shift : {0, 8, 16}) {
                const int a = static_cast<int>(together[i] >> shift) & 255, b = static_cast<int>(apart[i] >> shift) & 255;
                worst = std::max(worst, std::abs(a - b));
            }
            inked += (together[i] & 0xffffff) != 0xe5e5ff;
        }
        EXPECT_LE(worst, 3) << c.name;
        EXPECT_GT(inked, 10000) << c.name;
    }
    // Where two limbs cross, the second one's outline does not cut across the first one's fill.
    const std::vector<std::vector<Vec2>> crossing = {{{200, 300}, {800, 900}}, {{800, 300}, {200, 900}, {200, 1200}}};
    frame(crossing, true, Color{0.2f, 0.5f, 1, 1});
    EXPECT_TRUE(Is(Pixel({500, 600}), 51, 128, 255));
    EXPECT_TRUE(Is(Pixel({517, 617}), 51, 128, 255)) << "inside the first limb, on the second one's rim";
    EXPECT_TRUE(Is(Pixel({176, 1100}), 26, 51, 128)) << "the rim where no fill lies over it";
    // A translucent fill is laid once where the limbs overlap, as along each limb.
    frame(crossing, true, Color{1, 0.3f, 0.2f, 0.5f});
    const Rgba along = Pixel({300, 400});
    EXPECT_TRUE(Is(Pixel({500, 600}), along.r, along.g, along.b, 1));
}

TEST_F(PainterTest, GradientRunsFromTopColourToBottomColour) {
    Fresh();
    painter->FillVerticalGradient({0, 0, 1080, 1920}, Color{1, 0, 0, 1}, Color{0, 0, 1, 1});
    painter->EndFrame();
    EXPECT_TRUE(Is(Pixel({540, 1}), 255, 0, 0, 2));
    EXPECT_TRUE(Is(Pixel({540, 1918}), 0, 0, 255, 2));
    EXPECT_TRUE(Is(Pixel({540, 960}), 128, 0, 127, 3));
}

TEST_F(PainterTest, GradientFillsItsWholeRectAndOnlyIt) {
    struct Case {
        const char* what;
        Rect rect;
        Color top, bottom;
        Vec2 probe;       // logical point inside the rect
        Rgba expected;    // over black
    };
    const Case cases[] = {
        {"full screen, left edge", {0, 0, 1080, 1920}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1, 960}, {128, 0, 127, 255}},
        {"full screen, right edge", {0, 0, 1080, 1920}, {1, 0, 0, 1}, {0, 0, 1, 1}, {1078, 960}, {128, 0, 127, 255}},
        {"narrow rect, top row", {400, 200, 100, 600}, {0, 1, 0, 1}, {0, 0, 0, 1}, {498, 201}, {0, 255, 0, 255}},
        {"translucent over black", {0, 0, 1080, 1920}, {1, 1, 1, 0.5f}, {1, 1, 1, 0.5f}, {700, 1500}, {128, 128, 128, 255}},
    };
    for (const Case& c : cases) {
        Fresh();
        painter->FillVerticalGradient(c.rect, c.top, c.bottom);
        painter->EndFrame();
        Rgba p = Pixel(c.probe);
        EXPECT_TRUE(Is(p, c.expected.r, c.expected.g, c.expected.b, 3))
            << c.what << ": " << p.r << "," << p.g << "," << p.b;
    }
    // Nothing beside the narrow rect, on either side.
    Fresh();
    painter->FillVerticalGradient({400, 200, 100, 600}, {0, 1, 0, 1}, {0, 1, 0, 1});
    painter->EndFrame();
    EXPECT_TRUE(Is(Pixel({396, 500}), 0, 0, 0));
    EXPECT_TRUE(Is(Pixel({504, 500}), 0, 0, 0));
    EXPECT_TRUE(Is(Pixel({450, 196}), 0, 0, 0));
    EXPECT_TRUE(Is(Pixel({450, 500}), 0, 255, 0));
}

TEST_F(PainterTest, PulsingRingsAndTextsOfManySizesStayWithinTheCacheBounds) {
    // A ring that grows every frame, as the anchors' pulse does, at many sizes and alphas.
    for (int frame = 0; frame < 90; ++frame) {
        Fresh();
        const float radius = 100 + 2.0f * frame;
        painter->StrokeCircle({540, 960}, radius, 20, Color{1, 1, 1, 0.4f + 0.006f * frame});
        painter->EndFrame();
        EXPECT_LE(painter->CachedShapeBytes(), SdlPainter::kShapeBudgetBytes) << "frame " << frame;
    }
    // The last ring is still drawn where it should be: on its rim, not inside it.
    EXPECT_TRUE(Is(Pixel({540 + 278, 960}), 242, 242, 242, 20));
    EXPECT_TRUE(Is(Pixel({540, 960}), 0, 0, 0));

    // Texts at many sizes in one frame open a font for each; the next frame closes what is over
    // the bound, and a size asked for again later is opened again and drawn.
    TextStyle style;
    style.color = Color::White();
    Fresh();
    for (int size = 30; size < 30 + 4 * 20; size += 4) {
        style.size = static_cast<float>(size);
        painter->DrawText("Coins " + std::to_string(size), {10, static_cast<float>(size) * 10}, style);
    }
    EXPECT_GT(painter->OpenFontCount(), SdlPainter::kMaxOpenFonts);
    painter->EndFrame();
    Fresh();
    style.size = 200;
    painter->DrawText("Level", {10, 10}, style);
    painter->EndFrame();
    EXPECT_LE(painter->OpenFontCount(), SdlPainter::kMaxOpenFonts);
    Fresh();
    style.size = 30;
    style.color = Color{0, 1, 0, 1};
    painter->DrawText("WWWWWW", {100, 1500}, style);
    painter->EndFrame();
    int ink = 0;
    Vec2 box = painter->MeasureText("WWWWWW", style);
    for (float y = 1500; y < 1500 + box.y; y += 2)
        for (float x = 100; x < 100 + box.x; x += 2) ink += Is(Pixel({x, y}), 0, 255, 0, 40);
    EXPECT_GT(ink, 10) << "a text whose font was closed is drawn again";
}

TEST_F(PainterTest, SpritesLoadOnceFromSvgOrPngAndMissingOnesAreNamed) {
    SpritePtr coin = painter->LoadSprite("Sprites/Coin", 64, 64);
    ASSERT_TRUE(coin->Valid());
    EXPECT_EQ(coin->width, 64);
    EXPECT_EQ(coin->height, 64);
    EXPECT_EQ(painter->LoadSprite("Sprites/Coin", 64, 64), coin);
    EXPECT_NE(painter->LoadSprite("Sprites/Coin", 32, 32), coin);

    // A PNG under another assets folder.
    TestSupport::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "Sprites");
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 12, 7, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_FillRect(s, nullptr, 0xff00ff00);
    ASSERT_EQ(IMG_SavePNG(s, (dir.Path() / "Sprites/Green.png").c_str()), 0);
    SDL_FreeSurface(s);
    SdlPainter::SetAssetRoot(dir.Path().string());
    SpritePtr green = painter->LoadSprite("Sprites/Green");
    LogCapture log;
    SpritePtr missing = painter->LoadSprite("Sprites/NoSuchThing");
    SpritePtr outside = painter->LoadSprite("../secret");
    SdlPainter::SetAssetRoot({});  // back to the asset database's folder
    EXPECT_EQ(SdlPainter::AssetRoot(), AssetDatabase::Root().string());
    ASSERT_TRUE(green->Valid());
    EXPECT_EQ(green->width, 12);
    EXPECT_EQ(green->height, 7);
    EXPECT_FALSE(missing->Valid());
    EXPECT_TRUE(log.Contains(LogChannel::Error, "Sprites/NoSuchThing"));
    EXPECT_FALSE(outside->Valid());

    // Drawn at its own pixel size, a sprite is copied pixel for pixel.
    Fresh();
    painter->DrawSprite(*green, {100, 100, 24, 14}, Color::White());
    painter->EndFrame();
    EXPECT_TRUE(Is(Pixel({110, 106}), 0, 255, 0));
    EXPECT_TRUE(Is(Pixel({130, 106}), 0, 0, 0));
}

TEST_F(PainterTest, TextIsRenderedOncePerStringAndColour) {
    TextStyle style;
    style.size = 96;
    style.color = Color{1, 1, 0, 1};
    Fresh();
    painter->DrawText("Level 12", {100, 100}, style);
    painter->DrawText("Level 12", {100, 400}, style);
    EXPECT_EQ(painter->CachedTextCount(), 1u);
    style.color = Color::White();
    painter->DrawText("Level 12", {100, 700}, style);
    EXPECT_EQ(painter->CachedTextCount(), 2u);
    painter->EndFrame();
    // Yellow ink somewhere in the first line's box, none above it.
    int ink = 0;
    Vec2 size = painter->MeasureText("Level 12", {96, true, Color::White()});
    for (float y = 100; y < 100 + size.y; y += 2)
        for (float x = 100; x < 100 + size.x; x += 2) ink += Is(Pixel({x, y}), 255, 255, 0, 8);
    EXPECT_GT(ink, 100);
    EXPECT_TRUE(Is(Pixel({150, 60}), 0, 0, 0));
    // Measured at the logical size: longer text is wider, bold is wider than regular.
    TextStyle regular{96, false, Color::White()};
    EXPECT_GT(painter->MeasureText("Level 123", regular).x, painter->MeasureText("Level 12", regular).x);
    EXPECT_GT(size.x, painter->MeasureText("Level 12", regular).x);
    EXPECT_NEAR(size.y, 96 * 1.17f, 96 * 0.25f);
}

TEST_F(PainterTest, TextsNotDrawnForTwoSecondsAreLetGo) {
    TextStyle style;
    Fresh();
    painter->DrawText("Score 100", {100, 100}, style);
    painter->DrawText("Kept", {100, 300}, style);
    painter->EndFrame();
    ASSERT_EQ(painter->CachedTextCount(), 2u);
    for (int frame = 0; frame < 150; ++frame) {  // 2.5 s at 60 frames/s; only "Kept" stays on screen
        Fresh();
        painter->DrawText("Kept", {100, 300}, style);
        painter->EndFrame();
    }
    EXPECT_EQ(painter->CachedTextCount(), 1u) << "a text gone from the screen does not keep its texture";
}

TEST_F(PainterTest, QuitEventEndsTheLoopAndReachesSubscribers) {
    int seen = 0;
    auto sub = Window::SdlEvents().Listen([&](const SDL_Event& e) { seen += e.type == SDL_QUIT; });
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    EXPECT_FALSE(FrameLoop::Main().QuitRequested());
    Frames(1);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(FrameLoop::Main().QuitRequested());
}

TEST_F(PainterTest, ASpriteNoOneHoldsGoesAfterAWhileAndLoadsAgainWhenAsked) {
    SpritePtr held = painter->LoadSprite("Sprites/Coin", 64, 64);
    std::weak_ptr<const Sprite> dropped = painter->LoadSprite("Sprites/Coin", 32, 32);
    LogCapture log;
    std::weak_ptr<const Sprite> missing = painter->LoadSprite("Sprites/NoSuchThing");
    ASSERT_EQ(log.Count(LogChannel::Error), 1u);
    ASSERT_EQ(painter->CachedSpriteCount(), 3u);
    // Briefly unused, it is still the same raster (a face that comes back is not made again).
    for (int i = 0; i < 30; ++i) {
        Fresh();
        painter->EndFrame();
    }
    EXPECT_FALSE(dropped.expired());
    EXPECT_EQ(painter->LoadSprite("Sprites/Coin", 32, 32), dropped.lock());
    for (int i = 0; i < 300; ++i) {
        Fresh();
        painter->EndFrame();
    }
    EXPECT_TRUE(dropped.expired()) << "a raster no one held for a while is freed";
    EXPECT_FALSE(missing.expired()) << "a failed load stays, so it is reported once";
    EXPECT_EQ(painter->CachedSpriteCount(), 2u);
    EXPECT_TRUE(held->Valid()) << "a held sprite stays loaded however long it is not drawn";
    EXPECT_EQ(painter->LoadSprite("Sprites/Coin", 64, 64), held);
    SpritePtr again = painter->LoadSprite("Sprites/Coin", 32, 32);
    ASSERT_TRUE(again->Valid());
    EXPECT_EQ(again->width, 32);
    EXPECT_FALSE(painter->LoadSprite("Sprites/NoSuchThing")->Valid());
    EXPECT_EQ(log.Count(LogChannel::Error), 1u);
}

TEST_F(PainterTest, ReleasingWhatIsUnusedKeepsOnlyWhatTheLastFrameDrewAndHeldSprites) {
    TextStyle small;
    small.size = 30;
    TextStyle large = small;
    large.size = 90;
    SpritePtr held = painter->LoadSprite("Sprites/Coin", 64, 64);
    std::weak_ptr<const Sprite> unheld = painter->LoadSprite("Sprites/Coin", 32, 32);
    Fresh();
    painter->DrawText("stays", {10, 10}, small);
    painter->DrawText("goes", {10, 100}, large);
    painter->FillCircle({300, 300}, 40, Color{1, 0, 0, 1});
    painter->EndFrame();
    ASSERT_EQ(painter->OpenFontCount(), 2u);
    ASSERT_GE(painter->CachedShapeCount(), 1u);
    Fresh();
    painter->DrawText("stays", {10, 10}, small);
    painter->EndFrame();
    ASSERT_EQ(painter->CachedTextCount(), 2u) << "one frame later the periodic sweep keeps both";

    painter->ReleaseUnused();
    EXPECT_EQ(painter->CachedTextCount(), 1u);
    EXPECT_EQ(painter->OpenFontCount(), 0u) << "the last frame made no text, so it used no font";
    EXPECT_EQ(painter->CachedShapeCount(), 0u);
    EXPECT_EQ(painter->CachedShapeBytes(), 0u);
    EXPECT_TRUE(unheld.expired());
    EXPECT_TRUE(held->Valid());

    // What went is made again when it is drawn.
    Fresh();
    painter->Clear(Color::Black());
    painter->DrawText("goes", {10, 100}, large);
    painter->EndFrame();
    EXPECT_EQ(painter->CachedTextCount(), 2u);
    EXPECT_EQ(painter->OpenFontCount(), 1u);
    int ink = 0;
    Vec2 box = painter->MeasureText("goes", large);
    for (float y = 100; y < 100 + box.y; y += 2)
        for (float x = 10; x < 10 + box.x; x += 2) ink += Pixel({x, y}).r > 128;
    EXPECT_GT(ink, 10);
}

TEST_F(PainterTest, ResolutionChangeKeepsTheLogicalScreenAndTheOutput) {
    SpritePtr before = painter->LoadSprite("Sprites/Coin", 32, 32);
    ASSERT_TRUE(before->Valid());
    const int outW = window->PixelWidth(), outH = window->PixelHeight();
    // Smaller: the picture is drawn at 270x480 and scaled up to the unchanged output, with the
    // same renderer and painter, so loaded sprites stay usable.
    Screen::SetResolution(270, 480, false);
    EXPECT_EQ(Screen::PixelWidth(), 270);
    EXPECT_EQ(Screen::PixelHeight(), 480);
    EXPECT_EQ(window->PixelWidth(), outW);
    EXPECT_TRUE(window->RendersScaled());
    EXPECT_EQ(Screen::Width(), 1080);
    EXPECT_EQ(Painter::Current(), painter);
    EXPECT_FLOAT_EQ(painter->Scale(), 0.25f);
    EXPECT_TRUE(before->Valid());
    Frames(1);
    TestSupport::TempDir dir;
    ASSERT_TRUE(window->SaveScreenshot(dir.File("small.png")));
    SDL_Surface* png = IMG_Load(dir.File("small.png").c_str());
    ASSERT_NE(png, nullptr);
    EXPECT_EQ(png->w, outW);
    EXPECT_EQ(png->h, outH);
    SDL_FreeSurface(png);
    // Larger than the output: drawn at full size and scaled down, still with the same painter.
    Screen::SetResolution(1080, 1920, false);
    EXPECT_EQ(Screen::PixelWidth(), 1080);
    EXPECT_EQ(&window->GetPainter(), painter);
    EXPECT_FLOAT_EQ(painter->Scale(), 1.0f);
    EXPECT_TRUE(before->Valid());
    Frames(1);
    EXPECT_EQ(window->FramesRendered(), 2);
    // A pointer at the output's centre is the logical screen's centre whatever the render size.
    Vec2 centre = window->WindowToLogical({outW / 2.0f, outH / 2.0f});
    EXPECT_NEAR(centre.x, 540, 2);
    EXPECT_NEAR(centre.y, 960, 2);
}

TEST_F(PainterTest, DpiIsTheLogicalScreensDefaultHeadlessAndCanBeSet) {
    EXPECT_FLOAT_EQ(Screen::Dpi(), Screen::DefaultDpi);
    Screen::SetDpi(160);
    EXPECT_FLOAT_EQ(Screen::Dpi(), 160);
    Screen::SetDpi(0);
    EXPECT_FLOAT_EQ(Screen::Dpi(), 400);
}

}  // namespace

// A window of any size shows the logical screen scaled by one factor between letterbox bars: a
// full-screen fill covers every column and row the sky behind it covers, so a dimmed screen has
// no bright line along an edge of the picture.
TEST(PainterLetterbox, FullScreenFillsCoverTheWholePictureAtAnyWindowSize) {
    const struct {
        int w, h;
    } sizes[] = {{540, 960}, {800, 1000}, {720, 1000}, {541, 961}, {600, 1100}, {1000, 700}, {333, 777}};
    for (auto size : sizes) {
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size.w, size.h, 32, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(surface, nullptr);
        SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
        ASSERT_NE(renderer, nullptr);
        {
            SdlPainter painter(renderer);
            painter.BeginFrame();
            painter.FillVerticalGradient({0, 0, 1080, 1920}, Color::White(), Color::White());
            painter.FillRect({0, 0, 1080, 1920}, Color{0, 0, 1, 1});
            painter.EndFrame();
        }
        SDL_RenderFlush(renderer);
        int white = 0, blue = 0;
        std::string where;
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                const Uint32 v = static_cast<Uint32*>(surface->pixels)[y * surface->pitch / 4 + x] & 0xffffff;
                if (v == 0xffffff) {
                    if (++white == 1) where = std::to_string(x) + "," + std::to_string(y);
                } else if (v == 0x0000ff) {
                    ++blue;
                }
            }
        EXPECT_EQ(white, 0) << size.w << "x" << size.h << ": sky left uncovered, first at " << where;
        EXPECT_GT(blue, size.w * size.h / 3) << size.w << "x" << size.h;
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
}
