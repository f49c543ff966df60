/*
 * Checks that a UI screen written as JSON turns into live objects that lay out and respond to
 * input. The JSON in kScreen goes through ParseTemplate and Instantiate, then pointer events sent
 * to the EventSystem reach the Button, whose onClick list calls ClickTarget by method name. A
 * second pass copies the live screen and taps again, to show that the copy calls its own script.
 * The last test damages one field and expects an error that names the file, the field and the
 * accepted values.
 */
#include <gtest/gtest.h>

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiCall.h"
#include "tests/engine/ui/UiTestSupport.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

namespace {

// A screen script whose methods scene files bind to buttons.
class ClickTarget : public Component, public IUiCallTarget {
public:
    // Returning false tells the caller that the name is unknown. The second onClick entry in
    // kScreen relies on this to produce a warning, while the first one raises the count.
    bool InvokeUiCall(std::string_view method) override {
        if (method != "OnPlayClicked") return false;
        ++clicks;
        return true;
    }
    int clicks = 0;
};
// The scene text names this type as "ClickTarget", so it has to be registered before kScreen can
// be instantiated.
TW_REGISTER_COMPONENT(ClickTarget);

// The "ref" values pair an object id with a component type, so "canvas:ClickTarget" points at the
// script on the root. The raw string ends at the first closing parenthesis followed by a quote, so
// the JSON must not contain that pair.
const char* kScreen = R"({
  "objects": [{
    "id": "canvas", "name": "Canvas",
    "components": [
      { "type": "RectTransform" },
      { "type": "Canvas", "fields": { "sortingOrder": 4, "scaleMode": "ScaleWithScreenSize" } },
      { "type": "ClickTarget" }
    ],
    "children": [
      { "id": "play", "name": "Play",
        "components": [
          { "type": "RectTransform", "fields": { "anchorMin": [0.5, 0], "anchorMax": [0.5, 0],
                                                 "anchoredPosition": [0, 300], "sizeDelta": [400, 200] } },
          { "type": "Image", "fields": { "color": "#ff9f1c", "cornerRadius": 40, "type": "Filled",
                                         "fillMethod": "Radial360", "fillAmount": 0.5 } },
          { "type": "Button", "fields": { "pressedScale": 0.95,
                                          "onClick": [ { "target": { "ref": "canvas:ClickTarget" },
                                                         "method": "OnPlayClicked" },
                                                       { "target": { "ref": "canvas:ClickTarget" },
                                                         "method": "NoSuchMethod" } ] } }
        ],
        "children": [
          { "name": "Label",
            "components": [
              { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] } },
              { "type": "Text", "fields": { "text": "<b>PLAY</b>", "fontSize": 64, "alignment": "MiddleCenter",
                                            "raycastTarget": false } }
            ] },
          { "name": "Clip", "components": [ { "type": "RectTransform" }, { "type": "Mask", "fields": { "showMaskGraphic": false } },
                                            { "type": "CanvasGroup", "fields": { "alpha": 0.5, "blocksRaycasts": false } },
                                            { "type": "RawImage", "fields": { "texture": "Sprites/Coin", "uvRect": [0, 0, 0.5, 1] } } ] }
        ] }
    ] }]
})";

class UiSceneTest : public TestSupport::EngineTest {};

TEST_F(UiSceneTest, ScreensBuiltInAFileLayOutAndCallTheirScripts) {
    auto templ = AssetDatabase::ParseTemplate(kScreen, "Screen.json");
    SceneObject* root = Instantiate(*templ);
    auto* canvas = root->GetComponent<Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->SortingOrder(), 4);
    auto* play = root->GetTransform().Find("Play");
    ASSERT_NE(play, nullptr);
    auto* image = play->GetSceneObject().GetComponent<Image>();
    EXPECT_EQ(image->GetFillMethod(), Image::FillMethod::Radial360);
    EXPECT_FLOAT_EQ(image->FillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(image->CornerRadius(), 40);
    Rect r = play->GetSceneObject().GetComponent<RectTransform>()->WorldRect();
    // Play is anchored to the middle of the bottom edge, and its centre lies 300 above it. With a
    // size of 400 by 200 the lower edge is at 300 - 100 = 200, and a left edge of 340 puts the
    // centre at x = 540, half of a 1080 wide canvas.
    EXPECT_EQ(r, Rect(340, 200, 400, 200));
    auto* clip = root->GetTransform().Find("Play/Clip");
    EXPECT_FALSE(clip->GetSceneObject().GetComponent<Mask>()->ShowMaskGraphic());
    EXPECT_EQ(clip->GetSceneObject().GetComponent<RawImage>()->UvRect(), Rect(0, 0, 0.5f, 1));
    EXPECT_EQ(root->GetTransform().Find("Play/Label")->GetSceneObject().GetComponent<Text>()->GetText(), "<b>PLAY</b>");

    LogCapture log;
    // Down and up share pointer id 0 and one position, the centre of Play, so together they count
    // as one click. The label drawn over the button has raycastTarget off and Clip has
    // blocksRaycasts off, which leaves the button to take the press.
    EventSystem::Current().ProcessPointer({0, PointerPhase::Down, {540, 300}});
    EventSystem::Current().ProcessPointer({0, PointerPhase::Up, {540, 300}});
    EXPECT_EQ(root->GetComponent<ClickTarget>()->clicks, 1);
    // Both onClick entries ran: the first raised clicks to 1, and the second was refused by
    // InvokeUiCall and logged with its method name.
    EXPECT_TRUE(log.Contains(LogChannel::Warning, "\"NoSuchMethod\""));

    // A copy of the live screen keeps its layout and its wiring (to its own script).
    SceneObject* copy = Instantiate(*root);
    // The copy covers the same area as the original, so the original is switched off to leave one
    // button under the tap.
    root->SetActive(false);
    auto* copyButton = copy->GetTransform().Find("Play")->GetSceneObject().GetComponent<Button>();
    EXPECT_FLOAT_EQ(copyButton->PressedScale(), 0.95f);
    EventSystem::Current().ProcessPointer({0, PointerPhase::Down, {540, 300}});
    EventSystem::Current().ProcessPointer({0, PointerPhase::Up, {540, 300}});
    // The copy was made when the original already stood at 1, so a result of 1 means its own count
    // began at 0. The original staying at 1 shows that the copied binding no longer points at it.
    EXPECT_EQ(copy->GetComponent<ClickTarget>()->clicks, 1);
    EXPECT_EQ(root->GetComponent<ClickTarget>()->clicks, 1);
}

TEST_F(UiSceneTest, BadUiFieldsNameTheFieldAndTheFile) {
    std::string bad = kScreen;
    // The 11 characters replaced are the nine of Radial360 and its two quotes, so the text stays
    // valid JSON and just the enum value is wrong.
    bad.replace(bad.find("\"Radial360\""), 11, "\"Spiral\"");
    try {
        AssetDatabase::ParseTemplate(bad, "Screen.json");
        // The error may come from parsing or from building the objects; FAIL is reached only when
        // neither step throws.
        Instantiate(*AssetDatabase::ParseTemplate(bad, "Screen.json"));
        FAIL() << "no error";
    } catch (const AssetError& e) {
        EXPECT_EQ(e.File(), "Screen.json");
        EXPECT_NE(e.Field().find("fillMethod"), std::string::npos) << e.Field();
        EXPECT_NE(e.Expected().find("Radial360"), std::string::npos) << e.Expected();
    }
}

}  // namespace
