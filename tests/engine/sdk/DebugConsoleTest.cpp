// The debug console: how option containers are laid out, and the console itself in the headless
// window: drawn over the game, toggled by F1 and three fingers, keeping the pointer from the game
// while it is under the console, running buttons, and showing the engine log.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "engine/input/Input.h"
#include "engine/platform/Log.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/Window.h"
#include "engine/sdk/DebugConsole.h"
#include "tests/support/EngineTest.h"
#include "tests/support/HeadlessScreen.h"

namespace {

using namespace Engine::Sdk;

TEST(DebugOptionNamesTest, MemberNamesSplitIntoWords) {
    // The cases fix the rules: a capital after a small letter or a digit starts a word, the last
    // capital of a run belongs to the word that follows it ("ABTestId" gives "AB Test Id"), a
    // digit stays with the word before it, an underscore becomes a space, and letter case is kept.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"SendStringAndIntParameter", "Send String And Int Parameter"},
        {"PlayerId", "Player Id"},
        {"ABTestId", "AB Test Id"},
        {"Level", "Level"},
        {"Level2Data", "Level2 Data"},
        {"is_on", "is on"},
        {"", ""},
    };
    for (const auto& [member, shown] : cases) EXPECT_EQ(SplitMemberName(member), shown) << member;
}

TEST(DebugOptionContainerTest, CategoriesKeepFirstAppearanceAndMembersSortByPriorityThenDeclaration) {
    DebugConsole console;
    auto a = std::make_shared<DebugOptionContainer>("A");
    int clicks = 0;
    // The integer option holds no value of its own. It reads and writes this variable through the
    // two lambdas, so the range checks below can look at it directly.
    std::int64_t number = 5;
    a->ReadOnly("First", [] { return std::string("one"); }, CategoryAttribute{"Info"});
    a->Action("Late", [&] { ++clicks; }, CategoryAttribute{"Tools"}, SortAttribute{3});
    a->Action("Early", [&] { ++clicks; }, CategoryAttribute{"Tools"}, SortAttribute{-1});
    a->Integer("Count", [&] { return number; }, [&](std::int64_t v) { number = v; }, CategoryAttribute{"Tools"},
               DisplayNameAttribute{"How Many"}, NumberRangeAttribute{0, 10}, IncrementAttribute{2});
    // Declared without a category, so it must turn up under "Default", placed where this
    // declaration comes in the order.
    a->ReadOnly("Plain", [] { return std::string(); });
    auto b = std::make_shared<DebugOptionContainer>("B");
    // Uses a category that the first container already opened. The option has to join it there
    // instead of opening a second "Info".
    b->ReadOnly("Second", [] { return std::string("two"); }, CategoryAttribute{"Info"});
    b->Text("Name", [] { return std::string("x"); }, [](const std::string&) {}, CategoryAttribute{"Other"});
    console.AddOptionContainer(a);
    console.AddOptionContainer(b);
    console.AddOptionContainer(a);  // once only

    auto categories = console.Categories();
    std::vector<std::string> names;
    for (auto& c : categories) names.push_back(c.Name);
    // The order is that of first appearance across both containers: "Default" comes third through
    // "Plain", and "Other" last because only the second container uses it.
    EXPECT_EQ(names, (std::vector<std::string>{"Info", "Tools", "Default", "Other"}));
    // One option from each container. Had the repeated add of the first container counted, "First"
    // would be here twice.
    ASSERT_EQ(categories[0].Options.size(), 2u);
    EXPECT_EQ(categories[0].Options[1].Member, "Second");
    // Tools: Early (-1), Count (none = 0), Late (3).
    ASSERT_EQ(categories[1].Options.size(), 3u);
    EXPECT_EQ(categories[1].Options[0].Member, "Early");
    EXPECT_EQ(categories[1].Options[1].DisplayName, "How Many");
    EXPECT_EQ(categories[1].Options[1].Kind, OptionKind::IntegerField);
    EXPECT_EQ(categories[1].Options[1].Increment, 2);
    EXPECT_EQ(categories[1].Options[2].Member, "Late");
    EXPECT_EQ(categories[1].Options[2].Kind, OptionKind::Button);
    EXPECT_EQ(categories[3].Options[0].Kind, OptionKind::TextField);

    // The number field keeps to its range.
    const OptionInfo& count = categories[1].Options[1];
    // 42 is brought down to the upper limit 10 and -3 up to 0 before the setter runs, so the
    // variable holds only values in range.
    count.SetIntegerValue(42);
    EXPECT_EQ(number, 10);
    count.SetIntegerValue(-3);
    EXPECT_EQ(number, 0);
    // The text follows the variable through the getter and so shows the limited value, not the one
    // that was asked for.
    EXPECT_EQ(count.ValueText(), "0");

    console.RemoveOptionContainer(a.get());
    // Only what the second container declares is left: "Info" with one option, and "Other".
    // "Tools" and "Default" go because their options came from the first container.
    EXPECT_EQ(console.Categories().size(), 2u);
}

TEST(DebugOptionContainerTest, ARefreshDeclaresTheMembersAgainEachTime) {
    DebugConsole console;
    auto page = std::make_shared<DebugOptionContainer>("Dynamic");
    int items = 1;
    page->SetRefresh([&](DebugOptionContainer& p) {
        // Without clearing, the members of earlier refreshes would stay and pile up, and the
        // second check would find more than three.
        p.Clear();
        for (int i = 0; i < items; ++i) p.Action("Item" + std::to_string(i), [] {}, CategoryAttribute{"Items"});
    });
    console.AddOptionContainer(page);
    EXPECT_EQ(console.Categories().at(0).Options.size(), 1u);
    items = 3;
    // Nothing tells the console that the number changed; asking for the categories has to run the
    // refresh again.
    EXPECT_EQ(console.Categories().at(0).Options.size(), 3u);
}

// Runs the console against a real but headless window. Input is pushed into the SDL queue and
// taken up by the next frame, so a test has to run a frame after pushing before it checks the
// result.
class DebugConsoleWindowTest : public TestSupport::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string error;
        window = TestSupport::OpenHeadless(&error);
        ASSERT_TRUE(window) << error;
        // The "game": a flat green frame.
        game = Engine::RenderPipeline::Main().AddCanvasPass(nullptr, [](Engine::Painter& p) {
            p.FillRect({0, 0, 1080, 1920}, Engine::Color{0.1f, 0.8f, 0.2f, 1});
        });
        page = std::make_shared<DebugOptionContainer>("Test");
        page->Action("PressMe", [this] { ++presses; }, CategoryAttribute{"Buttons"});
        page->ReadOnly("Answer", [] { return std::string("forty-two"); }, CategoryAttribute{"Buttons"});
        console.AddOptionContainer(page);
        ASSERT_TRUE(console.Attach(*window));
    }
    void TearDown() override {
        // Taken down in reverse order of set-up: the console lets go of the window while the
        // window still exists. The input reset keeps a button or key held in one test from showing
        // up in the next.
        console.Detach();
        game.Reset();
        window.reset();
        Engine::Input::Reset();
        EngineTest::TearDown();
    }
    // SDL copies the event into its queue, so passing the address of this by-value parameter is
    // enough.
    static void Push(SDL_Event e) { SDL_PushEvent(&e); }
    static void Key(SDL_Keycode key, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = key;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
        Push(e);
    }
    static void Mouse(Uint32 type, float x, float y) {
        SDL_Event e{};
        // SDL_Event is a union, so motion and button events must each fill their own member.
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = static_cast<int>(x);
            e.motion.y = static_cast<int>(y);
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = static_cast<int>(x);
            e.button.y = static_cast<int>(y);
        }
        Push(e);
    }
    static void Finger(Uint32 type, SDL_FingerID id) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        // SDL gives touch positions as fractions of the window. This one is near the bottom, and
        // only the ids tell the fingers apart.
        e.tfinger.x = 0.5f;
        e.tfinger.y = 0.9f;
        Push(e);
    }
    // Clicks the centre of the item the console drew last frame, a frame per step.
    void Click(const std::string& item) {
        // The rectangle comes from the last drawn frame, so the console must be open and have run
        // a frame before this is called. Items are looked up by the name shown, such as "Press Me"
        // for the member PressMe.
        auto r = console.ItemRect(item);
        ASSERT_TRUE(r) << item << " was not drawn";
        const float x = r->x + r->w / 2, y = r->y + r->h / 2;
        Mouse(SDL_MOUSEMOTION, x, y);
        Frames(1);
        Mouse(SDL_MOUSEBUTTONDOWN, x, y);
        Frames(1);
        Mouse(SDL_MOUSEBUTTONUP, x, y);
        // Press and release each get a frame of their own, so that they are seen as two states;
        // pushed together they could fall into one.
        Frames(2);
    }

    DebugConsole console;
    std::unique_ptr<Engine::Window> window;
    Engine::Subscription game;
    std::shared_ptr<DebugOptionContainer> page;
    int presses = 0;
};

TEST_F(DebugConsoleWindowTest, F1AndThreeFingersToggleItAndItIsDrawnOverTheGame) {
    Frames(2);
    auto closed = TestSupport::Shoot(*window, TestSupport::ShotFolder("console").string() + "/closed.png");
    ASSERT_TRUE(closed.Ok()) << closed.Error();
    // The expected colour is the pass's fill in bytes: 0.1, 0.8 and 0.2 times 255 give about 26,
    // 204 and 51.
    EXPECT_TRUE(TestSupport::Near(closed.At(270, 300), TestSupport::Rgb{26, 204, 51}, 12))
        << TestSupport::Describe(closed.At(270, 300));

    // Down and up arrive in the same frame and must count as one toggle; reacting to both would
    // leave the console closed.
    Key(SDLK_F1, true);
    Key(SDLK_F1, false);
    Frames(2);
    EXPECT_TRUE(console.IsOpen());
    auto open = TestSupport::Shoot(*window, TestSupport::ShotFolder("console").string() + "/open.png");
    ASSERT_TRUE(open.Ok()) << open.Error();
    // The console's dark panel covers the top of the game; the game shows below it.
    const auto panel = open.At(400, 520);
    // The bare game would add up to about 281 here, so a sum below 160 shows that the panel covers
    // it.
    EXPECT_LT(panel.r + panel.g + panel.b, 160) << TestSupport::Describe(panel);
    EXPECT_TRUE(TestSupport::Near(open.At(270, 900), TestSupport::Rgb{26, 204, 51}, 12))
        << TestSupport::Describe(open.At(270, 900));
    // Text is drawn: light pixels around the widgets' row.
    auto answer = console.ItemRect("Answer");
    ASSERT_TRUE(answer);
    int light = 0;
    for (int x = 0; x < 540; ++x)
        for (int y = static_cast<int>(answer->y); y < static_cast<int>(answer->y + answer->h); ++y) {
            auto c = open.At(x, y);
            // Adds 1 for a pixel that is light in all three channels. The green game cannot count,
            // since its red is only about 26.
            light += c.r > 150 && c.g > 150 && c.b > 150;
        }
    EXPECT_GT(light, 20);

    Key(SDLK_F1, true);
    Key(SDLK_F1, false);
    Frames(1);
    EXPECT_FALSE(console.IsOpen());

    // Three fingers down together open it, once per gesture.
    Finger(SDL_FINGERDOWN, 1);
    Finger(SDL_FINGERDOWN, 2);
    Frames(1);
    // Two fingers are not enough to toggle it.
    EXPECT_FALSE(console.IsOpen());
    Finger(SDL_FINGERDOWN, 3);
    // The fourth finger comes in the same frame as the third. If it started another toggle, the
    // console would be closed again by the check below.
    Finger(SDL_FINGERDOWN, 4);
    Frames(1);
    EXPECT_TRUE(console.IsOpen());
    for (SDL_FingerID f = 1; f <= 4; ++f) Finger(SDL_FINGERUP, f);
    Frames(1);
    // Lifting the fingers must not toggle it either.
    EXPECT_TRUE(console.IsOpen());
}

TEST_F(DebugConsoleWindowTest, APressOnTheConsoleRunsTheButtonAndNeverReachesTheGame) {
    int gamePointerDowns = 0;
    auto sub = Engine::EventSystem::Current().Processed().Listen([&](const Engine::PointerInput& p) {
        gamePointerDowns += p.phase == Engine::PointerPhase::Down;
    });
    console.SetOpen(true);
    // Gives the console frames to draw in, since Click needs the button's rectangle from the last
    // one.
    Frames(2);
    Click("Press Me");
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(gamePointerDowns, 0);
    // The press must be hidden from code that polls the button as well as from listeners to the
    // event.
    EXPECT_FALSE(Engine::Input::GetMouseButton(0));

    // Below the console the game gets the pointer.
    Mouse(SDL_MOUSEMOTION, 270, 900);
    Frames(1);
    Mouse(SDL_MOUSEBUTTONDOWN, 270, 900);
    Frames(1);
    EXPECT_EQ(gamePointerDowns, 1);
    EXPECT_TRUE(Engine::Input::GetMouseButton(0));
    Mouse(SDL_MOUSEBUTTONUP, 270, 900);
    Frames(1);

    // Closed, it takes nothing.
    console.SetOpen(false);
    // A point near the top, which the panel covers while the console is open. With it closed the
    // press goes to the game, as its second one, and the option's button does not run.
    Mouse(SDL_MOUSEMOTION, 270, 100);
    Mouse(SDL_MOUSEBUTTONDOWN, 270, 100);
    Frames(1);
    EXPECT_EQ(gamePointerDowns, 2);
    EXPECT_EQ(presses, 1);
    Mouse(SDL_MOUSEBUTTONUP, 270, 100);
    Frames(1);
}

TEST_F(DebugConsoleWindowTest, TheLogPageKeepsTheLastLines) {
    // Writes five lines more than the console keeps, which also pushes out whatever was logged
    // during set-up.
    for (std::size_t i = 0; i < DebugConsole::LogLines + 5; ++i) Engine::Log::Info("line " + std::to_string(i));
    auto tail = console.LogTail();
    ASSERT_EQ(tail.size(), DebugConsole::LogLines);
    // Counting starts at 0, so the last line is LogLines + 4 and the oldest one kept is 5, the
    // first five having been dropped.
    EXPECT_EQ(tail.back().text, "line " + std::to_string(DebugConsole::LogLines + 4));
    EXPECT_EQ(tail.front().text, "line 5");
}

}  // namespace
