/*
 * Builds the small UI that the navigation tests run on and gives them ways to look into it. The
 * registered component types let the JSON text name them; SetUp turns that text into live objects
 * and runs a frame, and TearDown undoes the static state. Many expected names, counts and sibling
 * positions in the tests come straight from kUi, so a change there has to be checked against them.
 */
#include "tests/navigation/NavigationTestSupport.h"

#include "engine/assets/AssetDatabase.h"
#include "engine/assets/ComponentRegistry.h"
#include "engine/tween/Tween.h"

namespace NavigationTests {

namespace {

// Contents of their own class (a manager defines each content class once).
class TestPanel : public ZorbetNavigation::Models::PanelView {};
class TestPopupB : public ZorbetNavigation::Models::PopupView {};
class TestPopupS : public ZorbetNavigation::Models::PopupView {};
// The JSON names components by these type names, so each has to be registered before SetUp parses
// it. ReadyAsyncPopup and AnimatedPanel are registered here too, although they are not declared in
// this anonymous namespace.
TW_REGISTER_COMPONENT(TestPanel);
TW_REGISTER_COMPONENT(TestPopupB);
TW_REGISTER_COMPONENT(TestPopupS);
TW_REGISTER_COMPONENT(NavigationTests::ReadyAsyncPopup);
TW_REGISTER_COMPONENT(NavigationTests::AnimatedPanel);

// A reference such as "panelB:TestPanel" is an object id followed by the component wanted on it;
// an id alone means the object itself. Views start inactive, so none shows until a manager opens
// it. The background starts directly under UI, outside both roots, and its anchors from 0 to 1
// stretch it over the whole parent. Coins sits second in Hud and is listed for PopupB and
// NoInternetOverlay. PopupS has the transparent background, PanelA blacklists PopupA, and PopupB
// is in the no-duplicate list.
const char* kUi = R"({
  "objects": [{
    "id": "ui", "name": "UI",
    "components": [
      { "type": "RectTransform" },
      { "type": "Canvas", "fields": { "sortingOrder": 10 } },
      { "type": "PanelManager", "fields": { "Variations": { "m_keys": ["Default"], "m_values": [
          { "m_keys": ["MainMenuPanel", "PanelA", "PanelB", "AnimatedPanel"],
            "m_values": [ { "ref": "menu:MyPanel" }, { "ref": "panelA:PanelView" }, { "ref": "panelB:TestPanel" },
                          { "ref": "animated:AnimatedPanel" } ] } ] } } },
      { "type": "PopupManager", "fields": {
          "Variations": { "m_keys": ["Default"], "m_values": [
            { "m_keys": ["PopupA", "PopupB", "PopupS", "AsyncPopup", "ReadyAsync"],
              "m_values": [ { "ref": "popupA:MyPopup" }, { "ref": "popupB:TestPopupB" }, { "ref": "popupS:TestPopupS" },
                            { "ref": "async:MyAsyncPopup" }, { "ref": "ready:ReadyAsyncPopup" } ] } ] },
          "_popupsWithTransparentBackground": ["PopupS"],
          "_panelBlackListDictionary": { "m_keys": ["PanelA"], "m_values": [ { "List": ["PopupA"] } ] },
          "_noDuplicateList": { "List": ["PopupB"] } } },
      { "type": "OverlayManager", "fields": { "Variations": { "m_keys": ["Default"], "m_values": [
          { "m_keys": ["LoadingOverlay", "NoInternetOverlay"],
            "m_values": [ { "ref": "loading:MyOverlay" }, { "ref": "noInternet:OverlayView" } ] } ] } } },
      { "type": "BlackenManager", "fields": {
          "_popupRoot": { "ref": "popupRoot" }, "_overlayRoot": { "ref": "overlayRoot" },
          "_backgroundObject": { "ref": "background" }, "_backgroundObjectImage": { "ref": "background:RawImage" },
          "_nonBlockedObjects": [ { "Object": { "ref": "coins" }, "ContentTypes": ["PopupB", "NoInternetOverlay"] } ] } },
      { "type": "QenNavigation" }
    ],
    "children": [
      { "id": "panelRoot", "name": "Panels", "components": [ { "type": "RectTransform" } ], "children": [
        { "id": "menu", "name": "MainMenu", "active": false, "components": [ { "type": "RectTransform" }, { "type": "MyPanel" } ] },
        { "id": "panelA", "name": "PanelA", "active": false, "components": [ { "type": "RectTransform" }, { "type": "PanelView" } ] },
        { "id": "panelB", "name": "PanelB", "active": false, "components": [ { "type": "RectTransform" }, { "type": "TestPanel" } ] },
        { "id": "animated", "name": "Animated", "active": false, "components": [ { "type": "RectTransform" }, { "type": "AnimatedPanel" } ] },
        { "id": "hud", "name": "Hud", "components": [ { "type": "RectTransform" } ], "children": [
          { "name": "Level", "components": [ { "type": "RectTransform" } ] },
          { "id": "coins", "name": "Coins", "components": [ { "type": "RectTransform" } ] } ] }
      ] },
      { "id": "popupRoot", "name": "Popups", "components": [ { "type": "RectTransform" } ], "children": [
        { "id": "popupA", "name": "PopupA", "active": false, "transform": { "localScale": [0.5, 0.5, 0.5] },
          "components": [ { "type": "RectTransform" },
                          { "type": "MyPopup", "fields": { "CloseButton": { "ref": "closeA:Button" },
                                                           "_closeButtonElements": [ { "ref": "closeHint" } ] } } ],
          "children": [
            { "id": "closeA", "name": "Close", "components": [ { "type": "RectTransform" }, { "type": "Button" } ] },
            { "id": "closeHint", "name": "CloseHint", "components": [ { "type": "RectTransform" } ] } ] },
        { "id": "popupB", "name": "PopupB", "active": false, "components": [ { "type": "RectTransform" }, { "type": "TestPopupB" } ] },
        { "id": "popupS", "name": "PopupS", "active": false, "components": [ { "type": "RectTransform" }, { "type": "TestPopupS" } ] },
        { "id": "async", "name": "Async", "active": false, "components": [ { "type": "RectTransform" }, { "type": "MyAsyncPopup" } ] },
        { "id": "ready", "name": "Ready", "active": false, "components": [ { "type": "RectTransform" }, { "type": "ReadyAsyncPopup" } ] }
      ] },
      { "id": "overlayRoot", "name": "Overlays", "components": [ { "type": "RectTransform" } ], "children": [
        { "id": "loading", "name": "Loading", "active": false, "components": [ { "type": "RectTransform" }, { "type": "MyOverlay" } ] },
        { "id": "noInternet", "name": "NoInternet", "active": false, "components": [ { "type": "RectTransform" }, { "type": "OverlayView" } ] }
      ] },
      { "id": "background", "name": "Background", "active": false,
        "components": [ { "type": "RectTransform", "fields": { "anchorMin": [0, 0], "anchorMax": [1, 1] } },
                        { "type": "RawImage", "fields": { "color": [0, 0, 0, 0.6] } } ] }
    ] }]
})";

}  // namespace

void NavigationTest::SetUp() {
    // The base set-up comes first, because the steps below already need the engine for creating
    // objects and running frames.
    EngineTest::SetUp();
    // A static flag that outlives the fixture, so TearDown has to switch it off again.
    ZorbetLog::ZorLog::IsDebugModeOn = true;
    _root = Engine::Instantiate(*Engine::AssetDatabase::ParseTemplate(kUi, "NavigationTestUi.json"));
    Frames(1);  // the managers start
}

// Works back from the fixture's own state to the base: running tweens are dropped while the
// objects they move still exist, and the base class cleans up last.
void NavigationTest::TearDown() {
    ZorbetLog::ZorLog::IsDebugModeOn = false;
    Engine::Tweens::Clear();
    EngineTest::TearDown();
}

// Takes a path relative to the UI root, such as "Panels/Hud". It throws instead of returning null,
// so callers can use the result unchecked and a mistyped path fails with its name in the message.
// Paths follow the current parents: while Coins is lifted onto the background, it is not found
// under Panels/Hud.
Engine::SceneObject* NavigationTest::Find(const std::string& path) const {
    Engine::Transform* t = _root->GetTransform().Find(path);
    if (!t) throw std::runtime_error("no object " + path + " in the test UI");
    return &t->GetSceneObject();
}

// Gives an empty string both when there is no popup manager and when no popup is active, so tests
// can compare with "" without checking for null first.
std::string NavigationTest::ActivePopup() const {
    auto* popups = ZorbetNavigation::Nav::Popup();
    return popups && popups->ActiveView ? popups->ActiveView->ContentType : "";
}

}  // namespace NavigationTests
