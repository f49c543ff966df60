// The rope budget: the shared counter, and the HUD element that shows it with a pop.
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/input/ScriptedInput.h"
#include "engine/ui/Text.h"
#include "game/screens/RopeAmountElement.h"
#include "game/ropes/RopeAmountVariable.h"
#include "tests/game/ropes/RopeTestSupport.h"

using namespace Engine;
using namespace CpiTemplate::Game::Scripts;
using CpiTemplate::Game::Scripts::Behaviours::UI::RopeAmountElement;
using CpiTemplate::Game::Scripts::Models::RopeAmountVariable;

namespace RopeTests {
namespace {

// SetCurrentValue has to raise the event without comparing old and new. The two writes of 2 come
// with no frame between them and the count is read straight after, so the listener must run inside
// the write: two writes, two calls.
TEST(RopeAmountVariableTest, EveryWriteRaisesTheChangeEventEvenWithTheSameValue) {
    RopeAmountVariable v;
    int raised = 0;
    auto sub = v.CurrentValueChanged().Listen([&] { ++raised; });
    v.SetCurrentValue(2);
    v.SetCurrentValue(2);
    EXPECT_EQ(v.CurrentValue(), 2);
    EXPECT_EQ(raised, 2);
}

// The HUD with one counter element. The refs "text:Text" and "icon:Image" point at the two
// children by id, and the variable is the asset Data/RopeAmount, the same path the level's
// RopeGenerator uses in LevelFile. Both must name the same asset, or the counter would not follow
// the level.
const char* kCounter = R"({ "objects": [ { "name": "HUD", "components": [ { "type": "RectTransform" }, { "type": "Canvas" } ],
  "children": [ { "id": "counter", "name": "Rope Counter",
    "components": [ { "type": "RectTransform" },
      { "type": "RopeAmountElement", "fields": { "_text": { "ref": "text:Text" }, "_icon": { "ref": "icon:Image" },
        "_ropeAmountVariable": { "asset": "Data/RopeAmount" } } } ],
    "children": [ { "id": "icon", "name": "Icon", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] },
                  { "id": "text", "name": "Amount", "components": [ { "type": "RectTransform" }, { "type": "Text" } ] } ] } ] } ] })";

class RopeBudgetTest : public RopeTest {
protected:
    RopeAmountElement* MakeCounter() {
        SceneObject* hud = Instantiate(*AssetDatabase::ParseTemplate(kCounter, "Hud.json"));
        return hud->GetComponentInChildren<RopeAmountElement>();
    }
    std::string Shown(RopeAmountElement* e) { return e->Label()->GetText(); }
};

// Six anchors in three rows let three ties use up the budget of 3 exactly.
TEST_F(RopeBudgetTest, TheCounterFollowsSpawnsTakeBacksAndTies) {
    MakeLevel(3, {{-2, 2}, {2, 2}, {-2, 0}, {2, 0}, {-2, -2}, {2, -2}});
    RopeAmountElement* counter = MakeCounter();
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->Variable(), Generator()->RopeAmount()) << "level and HUD share one counter";
    RunFor(0.5);
    EXPECT_EQ(Shown(counter), "3/3");

    // A press without a release. The rope is taken from the budget when the press spawns it, not
    // when it is tied, so the count goes to 2 while the finger is still down.
    ScriptedInput::PressAt(Screen({-2, 2}));
    Frames(1);
    ASSERT_NE(Selector()->CurrentlyControlledRope(), nullptr);
    Frames(6);  // 0.1 s: the pop has not peaked yet
    EXPECT_EQ(Shown(counter), "3/3");
    EXPECT_GT(counter->Label()->GetTransform().LocalScale().x, 1.05f);
    RunFor(0.12);
    EXPECT_EQ(Shown(counter), "2/3") << "shown at the peak of the pop";
    RunFor(0.3);
    EXPECT_NEAR(counter->Label()->GetTransform().LocalScale().x, 1.0f, 1e-3) << "back to its size";

    // No anchor lies at {0, 1}, so the rope is dropped over empty space and the budget gets it
    // back.
    ScriptedInput::MoveTo(Screen({0, 1}));
    ScriptedInput::Release();
    Play();
    RunFor(0.5);
    EXPECT_EQ(Shown(counter), "3/3") << "taken back";

    Tie(0, 1);
    Tie(2, 3);
    Tie(4, 5);
    RunFor(0.5);
    EXPECT_EQ(Shown(counter), "0/3");
}

TEST_F(RopeBudgetTest, TheHudShowsANewLevelsOwnBudgetFromItsFirstFrame) {
    // The HUD left over from a level of budget 3 with every rope used, hidden between levels.
    MakeLevel(3, {{-2, 2}, {2, 2}});
    RopeAmountElement* counter = MakeCounter();
    RunFor(0.5);
    // Written straight to the shared variable, because two anchors allow only one tie and could
    // not use up a budget of 3.
    Generator()->RopeAmount()->SetCurrentValue(0);
    RunFor(0.5);
    ASSERT_EQ(Shown(counter), "0/3");
    counter->GetSceneObject().SetActive(false);
    World::Destroy(Level());
    Frames(1);
    // The next level, budget 2, comes into being; the HUD opens over it in the same frame.
    MakeLevel(2, {{-2, 2}, {2, 2}, {0, 0}});
    // The counter was inactive while MakeLevel ran its frames. Its text must be right as soon as
    // SetActive returns; a pop that went from 0/3 to 2/2 would show the old level's amount for a
    // moment.
    counter->GetSceneObject().SetActive(true);
    EXPECT_EQ(Shown(counter), "2/2") << "before any frame ran";
    Frames(1);
    EXPECT_EQ(Shown(counter), "2/2");
    RunFor(0.5);
    EXPECT_EQ(Shown(counter), "2/2");
}

}  // namespace
}  // namespace RopeTests
