// A small navigation UI built from a scene file: the three managers, the dimming manager, panels,
// popups and overlays, each content sitting inactive under its root.
#pragma once

#include <string>

#include "engine/core/SceneObject.h"
#include "engine/platform/Log.h"
#include "foundation/ZorLog.h"
#include "navigation/BlackenManager.h"
#include "navigation/Demo.h"
#include "navigation/IPanelAnimationsHandler.h"
#include "navigation/Nav.h"
#include "tests/support/EngineTest.h"

namespace NavigationTests {

// A panel that plays entry animations of its own.
class AnimatedPanel : public ZorbetNavigation::Models::PanelView, public ZorbetNavigation::Models::IPanelAnimationsHandler {
public:
    bool finished = false;
    Engine::Event<bool> allAnimationsFinished;
    Engine::Event<bool>& AllAnimationsFinished() override { return allAnimationsFinished; }
    bool IsAnimationsFinished() override { return finished; }
    void Finish() {
        finished = true;
        allAnimationsFinished.Raise(false);
    }
};

// An asynchronous popup whose content is ready once the test says so; its preconditions can be
// made to fail.
class ReadyAsyncPopup : public ZorbetNavigation::Models::AsyncPopupView {
public:
    bool ready = false;
    bool conditionsHold = true;
    std::shared_ptr<ZorbetNavigation::Models::AsyncPopupParams> checkedWith;
    bool CheckRequiredConditions(std::shared_ptr<ZorbetNavigation::Models::AsyncPopupParams> params) override {
        checkedWith = params;
        return conditionsHold;
    }
    Engine::Routine InitializeContent() override {
        while (!ready) co_yield nullptr;
    }
};

class NavigationTest : public TestSupport::EngineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    Engine::SceneObject* Find(const std::string& path) const;
    template <typename T>
    T* Content(const std::string& path) const {
        return Find(path)->GetComponent<T>();
    }
    ZorbetNavigation::PanelManager& Panels() const { return *ZorbetNavigation::Nav::Panel(); }
    ZorbetNavigation::PopupManager& Popups() const { return *ZorbetNavigation::Nav::Popup(); }
    ZorbetNavigation::OverlayManager& Overlays() const { return *ZorbetNavigation::Nav::Overlay(); }
    ZorbetNavigation::BlackenManager& Blacken() const { return *_root->GetComponent<ZorbetNavigation::BlackenManager>(); }
    // The active popup's content type, or "" when none.
    std::string ActivePopup() const;

    Engine::SceneObject* _root = nullptr;
    Engine::LogCapture _log;
};

}  // namespace NavigationTests
