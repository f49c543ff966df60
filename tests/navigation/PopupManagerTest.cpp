/*
 * Drives the popup manager of a small navigation scene frame by frame and checks the order in
 * which popups wait, open, close and report. A test registers popups by type name or by a params
 * record, steps the manual clock with Frames or RunFor, then reads the active popup, the wait
 * list, the overlays and the log. Registration only puts an entry in the wait list, so frames have
 * to run before a popup can be expected on screen. The fixture's counters gather manager events
 * over a whole test, so an expected total covers all popups since its start.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/time/Time.h"
#include "foundation/CoroutineController.h"
#include "tests/navigation/NavigationTestSupport.h"

using namespace ZorbetNavigation;
using namespace ZorbetNavigation::Models;
using Engine::LogChannel;

namespace NavigationTests {
namespace {

// The subscriptions are declared after the counters their handlers write to, so they are destroyed
// before them.
class PopupManagerTest : public NavigationTest {
protected:
    void SetUp() override {
        // Popups() dereferences the manager pointer, so the scene has to be set up before the
        // first Listen.
        NavigationTest::SetUp();
        _opened = Popups().Opening.Listen([this](std::string t) { opened.push_back(t); });
        _allClosed = Popups().AllPopupsClosed.Listen([this] { ++allClosed; });
        _incoming = Popups().IncomingPopupScreen.Listen([this] { ++incoming; });
    }
    // Closes the active popup and lets the next one (if any) open and finish its animation.
    void CloseAndSettle() {
        Popups().Close();
        // 0.7 s is about 42 frames at the default step. When nothing is waiting, the same time is
        // enough for AllPopupsClosed to be raised.
        RunFor(0.7);
    }

    std::vector<std::string> opened;
    int allClosed = 0;
    int incoming = 0;

private:
    Engine::Subscription _opened, _allClosed, _incoming;
};

TEST_F(PopupManagerTest, QueueEntriesOpenInOrderAndStackEntriesBeforeThem) {
    Popups().Register("PopupA", NavigationType::Queue);
    Popups().Register("PopupB", NavigationType::Queue);
    EXPECT_TRUE(opened.empty()) << "registration never opens within the call";
    Frames(1);
    EXPECT_EQ(opened, (std::vector<std::string>{"PopupA"})) << "opens at the end of the following frame";
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "PopupA");
    // ActiveParams is held by a more general type, and the cast is needed to reach SortingOrder.
    EXPECT_EQ(std::dynamic_pointer_cast<PopupParams>(Popups().ActiveParams)->SortingOrder, 15);

    // While A is up: S (Stack) goes in front of B (Queue); nothing interrupts A.
    Popups().Register("PopupS", NavigationType::Stack);
    RunFor(0.3);
    EXPECT_EQ(ActivePopup(), "PopupA");
    EXPECT_EQ(Popups().WaitList().PeekStack()->Params->ContentType, "PopupS");

    CloseAndSettle();
    EXPECT_EQ(ActivePopup(), "PopupS");
    CloseAndSettle();
    EXPECT_EQ(ActivePopup(), "PopupB");
    // Two popups have closed by now, but each time another was waiting. AllPopupsClosed counts
    // only once the list has run dry, after the third close.
    EXPECT_EQ(allClosed, 0);
    CloseAndSettle();
    EXPECT_EQ(ActivePopup(), "");
    EXPECT_EQ(opened, (std::vector<std::string>{"PopupA", "PopupS", "PopupB"}));
    EXPECT_EQ(allClosed, 1);
    // One event per accepted registration (A, B and S), whatever the navigation type.
    EXPECT_EQ(incoming, 3);
    // The manager's threshold is Info: its debug lines are not written.
    EXPECT_FALSE(_log.Contains("REGISTER POPUP"));
}

TEST_F(PopupManagerTest, BlacklistedEntryWaitsInFrontUntilAPanelWithoutTheBlacklistOpens) {
    Panels().Open("PanelA");
    auto params = std::make_shared<PopupParams>("PopupA", NavigationType::Queue);
    Popups().Register(params);
    // Register writes to the caller's own record. It was made as Queue and reads Stack afterwards,
    // because an entry that cannot open now is moved to the front.
    EXPECT_EQ(params->NavigationType, NavigationType::Stack);
    EXPECT_TRUE(Popups().IsBlacklisted(params));
    RunFor(1.0);
    EXPECT_EQ(ActivePopup(), "");
    EXPECT_TRUE(Popups().ExistsInQueue("PopupA"));
    EXPECT_FALSE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning(PopupManager::OpenTaskKey))
        << "a blocked open task is parked, not polling";

    // No popup call is made from here on, so the panel change alone has to wake the parked open
    // task.
    Panels().ChangePanel("PanelB");
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "PopupA");
    EXPECT_FALSE(Popups().ExistsInQueue("PopupA"));
    EXPECT_TRUE(Popups().IsQueueStackEmpty());
}

// The animated panel reports its animations as unfinished until Finish() is called, which makes
// the wait as long as the test wants. The popup itself has no blacklist to meet here; only the
// panel holds it back.
TEST_F(PopupManagerTest, PopupsWaitForAPanelsOwnEntryAnimations) {
    auto* panel = Content<AnimatedPanel>("Panels/Animated");
    Panels().Open("AnimatedPanel");
    Popups().Register("PopupB", NavigationType::Queue);
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "");
    EXPECT_TRUE(Popups().ExistsInQueue("PopupB"));
    EXPECT_FALSE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning(PopupManager::OpenTaskKey));
    panel->Finish();
    RunFor(0.1);
    EXPECT_EQ(ActivePopup(), "PopupB");
    // The wait must take its handler off the panel's event once it is over. One left behind would
    // be called again the next time the panel raises it.
    EXPECT_EQ(panel->allAnimationsFinished.HandlerCount(), 0u);
}

TEST_F(PopupManagerTest, CallersCallbacksRunAfterTheManagerHasReported) {
    auto* view = Content<Demo::MyPopup>("Popups/PopupA");
    Engine::SceneObject* close = Find("Popups/PopupA/Close");
    // Manager events, view events and the record's callbacks all append to this one list, so the
    // final comparison fixes their order relative to each other. Each entry also stores the
    // visible state at that moment, which could not be recovered afterwards.
    std::vector<std::string> events;
    auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
    auto s1 = Popups().Opening.Listen([&](std::string t) { events.push_back("manager Opening " + t); });
    auto s2 = view->Opening.Listen([&] { events.push_back("view Opening, active " + yes(view->GetSceneObject().ActiveSelf())); });
    auto s3 = Popups().Opened.Listen([&](std::string t) { events.push_back("manager Opened " + t); });
    auto s4 = Popups().Closing.Listen([&](std::string) { events.push_back("manager Closing, button " + yes(close->ActiveSelf())); });
    auto s5 = Popups().Closed.Listen([&](std::string) {
        events.push_back("manager Closed, active " + yes(view->GetSceneObject().ActiveSelf()));
    });
    auto params = std::make_shared<PopupParams>("PopupA");
    params->OpenCallback = [&] { events.push_back("OpenCallback, button " + yes(close->ActiveSelf())); };
    // A plain Close() passes false here. The active view is already cleared when the callback
    // runs, so code in it sees no popup as active.
    params->CloseCallback = [&](bool ok) {
        events.push_back("CloseCallback " + yes(ok) + ", active view " + yes(Popups().ActiveView.Get() != nullptr));
    };
    Popups().Register(params);
    RunFor(0.5);
    EXPECT_TRUE(close->ActiveSelf()) << "the close button shows once the popup has opened";
    Popups().Close();
    RunFor(0.3);
    EXPECT_EQ(events, (std::vector<std::string>{"manager Opening PopupA", "view Opening, active yes", "manager Opened PopupA",
                                                "OpenCallback, button no", "manager Closing, button yes",
                                                "manager Closed, active no", "CloseCallback no, active view no"}));
}

TEST_F(PopupManagerTest, ForceShowOpensOverABlacklist) {
    Panels().Open("PanelA");
    // The third argument is the force flag. The same popup under the same panel waits for a full
    // second in the blacklist test; with the flag it is up within 0.2 s.
    Popups().Register(std::make_shared<PopupParams>("PopupA", NavigationType::Queue, true));
    RunFor(0.2);
    EXPECT_EQ(ActivePopup(), "PopupA");
}

TEST_F(PopupManagerTest, GlobalSwitchHoldsRegistrationsUntilItIsSetAgain) {
    Popups().ShouldOpenPopup = false;
    Popups().Register("PopupB", NavigationType::Queue);
    // Both are registered as Queue, yet the later one leads: B goes to the front, then S goes in
    // front of B, which leaves the order S, B.
    Popups().Register("PopupS", NavigationType::Queue);
    // A popup that cannot open now always goes to the front.
    EXPECT_EQ(Popups().WaitList().PeekStack()->Params->ContentType, "PopupS");
    EXPECT_EQ(Popups().WaitList().PeekStack()->Params->NavigationType, NavigationType::Stack);
    EXPECT_FALSE(Popups().ShouldOpen());
    RunFor(1.0);
    EXPECT_EQ(ActivePopup(), "");
    Popups().ShouldOpenPopup = true;
    EXPECT_TRUE(Popups().ShouldOpen());
    // Setting the switch opens nothing by itself; the popup needs frames to run, unlike
    // ShouldOpen(), which changes at once.
    EXPECT_EQ(ActivePopup(), "");
    Frames(2);  // the polling task sees the switch at its next evaluation
    EXPECT_EQ(ActivePopup(), "PopupS");
}

TEST_F(PopupManagerTest, NoDuplicateTypeIsRefusedWhileWaitingOrActive) {
    Popups().Register("PopupB", NavigationType::Queue);
    Popups().Register("PopupB", NavigationType::Queue);
    EXPECT_TRUE(_log.Contains(LogChannel::Error, "[PopupManager] : Same content with type PopupB exists in queue. Discarding..."));
    // The refused registration raises no IncomingPopupScreen and adds no entry, so both counts
    // stay at 1.
    EXPECT_EQ(incoming, 1);
    EXPECT_EQ(Popups().WaitList().Count(), 1);
    RunFor(0.5);
    ASSERT_EQ(ActivePopup(), "PopupB");
    // The first refusal logged the same text. Without clearing it, the next check would pass even
    // if the second refusal logged nothing.
    _log.Clear();
    // PopupB has left the wait list and is the active popup now, so this covers the other half of
    // the duplicate check. Asking for Stack does not get round it.
    Popups().Register("PopupB", NavigationType::Stack);
    EXPECT_TRUE(_log.Contains(LogChannel::Error, "Same content with type PopupB exists in queue. Discarding..."));
    EXPECT_EQ(incoming, 1);
    EXPECT_TRUE(Popups().IsQueueStackEmpty());
    // Other types may wait twice.
    Popups().Register("PopupS", NavigationType::Queue);
    // PopupB is still active, so neither entry can leave the list and Count stays at 2.
    Popups().Register("PopupS", NavigationType::Queue);
    EXPECT_EQ(Popups().WaitList().Count(), 2);
}

TEST_F(PopupManagerTest, ClosingByTypeRestoreAndCloseNow) {
    EXPECT_FALSE(Popups().Restore("PopupS"));
    EXPECT_TRUE(_log.Contains(LogChannel::Error, "ATTEMPTED TO RESTORE A POPUP NEVER OPENED BEFORE! THIS IS NOT ALLOWED!"));

    // Starts as true so that a false afterwards proves the callback ran and was given false.
    bool closedOk = true;
    auto params = std::make_shared<PopupParams>("PopupS", NavigationType::Queue);
    params->CloseCallback = [&](bool ok) { closedOk = ok; };
    Popups().Register(params);
    RunFor(0.5);
    ASSERT_EQ(ActivePopup(), "PopupS");
    // Naming a type that is not active only logs a warning; the popup on screen must survive it.
    Popups().Close("PopupB");
    EXPECT_TRUE(_log.Contains(LogChannel::Warning, "Popup is NOT active: PopupB"));
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "PopupS");

    std::vector<std::string> closed;
    auto sub = Popups().Closed.Listen([&](std::string t) { closed.push_back(t); });
    // CloseNow finishes within the call: the Closed event and the callback are checked below with
    // no frame in between.
    Popups().CloseNow("PopupS");
    EXPECT_EQ(closed, (std::vector<std::string>{"PopupS"}));
    EXPECT_FALSE(closedOk);
    EXPECT_TRUE(_log.Contains(LogChannel::Warning, "[PopupManager] [Close]: Closing active view Now!"));

    RunFor(0.2);
    // Restore depends on the type having been opened before. The same call failed at the top of
    // this test and succeeds now that PopupS has been shown once.
    EXPECT_TRUE(Popups().Restore("PopupS", std::string("again")));
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "PopupS");
    EXPECT_EQ(Popups().ActiveParams, params) << "a restore shows the popup with its earlier record";
}

TEST_F(PopupManagerTest, SecondOpeningScalesFromTheClosingScale) {
    auto* popup = Content<Demo::MyPopup>("Popups/PopupA");
    Engine::SceneObject* close = Find("Popups/PopupA/Close");
    Engine::SceneObject* hint = Find("Popups/PopupA/CloseHint");
    auto openAndWatch = [&](float expectedStart) {
        Popups().Register("PopupA", NavigationType::Queue);
        // Steps one frame at a time and stops at the first one where the popup is active, since
        // the starting scale can only be read before the animation has moved it. Ten frames bound
        // the wait if it never opens.
        for (int i = 0; i < 10 && ActivePopup().empty(); ++i) Frames(1);
        ASSERT_EQ(ActivePopup(), "PopupA");
        EXPECT_FLOAT_EQ(popup->GetTransform().LocalScale().x, expectedStart);
        EXPECT_FALSE(close->ActiveSelf());
        EXPECT_FALSE(hint->ActiveSelf());
        // Three frames are 0.05 s, which is still inside the opening animation, so the scale has
        // grown but the close button is not yet live.
        Frames(3);
        float x = popup->GetTransform().LocalScale().x;
        EXPECT_GT(x, expectedStart);
        // Clicking the close button during the opening animation does nothing.
        close->GetComponent<Engine::Button>()->Press();
        RunFor(0.4);
        EXPECT_EQ(ActivePopup(), "PopupA");
        EXPECT_FLOAT_EQ(popup->GetTransform().LocalScale().x, 1.0f);
        EXPECT_TRUE(close->ActiveSelf());
        EXPECT_TRUE(hint->ActiveSelf());
    };
    openAndWatch(0.5f);  // the scale the object has in the scene
    // The close button works once the popup has opened.
    close->GetComponent<Engine::Button>()->Press();
    EXPECT_FALSE(close->ActiveSelf());
    RunFor(0.5);
    EXPECT_EQ(ActivePopup(), "");
    EXPECT_FALSE(popup->GetSceneObject().ActiveSelf());
    // Closing leaves the object at 0.3 and nothing resets it, so the second opening starts there
    // and not at the scene's 0.5.
    EXPECT_FLOAT_EQ(popup->GetTransform().LocalScale().x, 0.3f);
    openAndWatch(0.3f);
}

TEST_F(PopupManagerTest, AsyncPopupWithoutContentClosesItselfAfterItsTimeLimitUnseen) {
    auto* async = Content<Demo::MyAsyncPopup>("Popups/Async");
    int openings = 0;
    auto s1 = async->Opening.Listen([&] { ++openings; });
    std::vector<std::string> closed;
    auto s2 = Popups().Closed.Listen([&](std::string t) { closed.push_back(t); });
    bool openCalled = false;
    // The second argument is the time limit in seconds that the measurements below are based on.
    auto params = std::make_shared<AsyncPopupParams>("AsyncPopup", 2);
    params->OpenCallback = [&] { openCalled = true; };
    Popups().Register(params);
    for (int i = 0; i < 10 && ActivePopup().empty(); ++i) Frames(1);
    ASSERT_EQ(ActivePopup(), "AsyncPopup");
    // The manager counts the popup as active while its view is still hidden behind the loading
    // overlay. Time is taken from this frame.
    const double openedAt = Engine::Time::RealtimeSinceStartup();
    EXPECT_EQ(Overlays().ActiveView->ContentType, "LoadingOverlay");
    EXPECT_TRUE(Find("Overlays/Loading")->ActiveSelf());

    bool everVisible = false;
    double closedAt = -1;
    // At most 240 frames, or 4 s. If the popup never closes, closedAt stays at -1 and the
    // comparison with 2.0 fails instead of the loop running on.
    for (int i = 0; i < 60 * 4 && closedAt < 0; ++i) {
        Frames(1);
        // Checked in every frame, because a view that flashed up briefly would be hidden again by
        // the end.
        everVisible = everVisible || async->GetSceneObject().ActiveSelf();
        if (!closed.empty()) closedAt = Engine::Time::RealtimeSinceStartup();
        if (Engine::Time::RealtimeSinceStartup() - openedAt < 1.9) {
            EXPECT_FALSE(_log.Contains("Waiting timer has finished")) << "too early";
        }
    }
    EXPECT_EQ(closed, (std::vector<std::string>{"AsyncPopup"}));
    EXPECT_GT(closedAt - openedAt, 2.0);
    EXPECT_LT(closedAt - openedAt, 2.0 + 0.1 + 0.2 + 0.1);  // timer step, closing animation, frames
    EXPECT_TRUE(_log.Contains(LogChannel::Info, "[AsyncPopupView] : Waiting timer has finished. Closing popup!"));
    EXPECT_FALSE(everVisible);
    EXPECT_EQ(openings, 0);
    EXPECT_FALSE(openCalled);
    EXPECT_EQ(Overlays().ActiveView.Get(), nullptr);
    EXPECT_FALSE(ZorbetCoroutine::CoroutineController::IsCoroutineRunning("MyAsyncPopupInitializeContent"));
    RunFor(0.2);
    EXPECT_EQ(allClosed, 1);
}

TEST_F(PopupManagerTest, AsyncPopupIsShownOnceItsContentIsReadyAndTheLoadingOverlayHasClosed) {
    auto* view = Content<ReadyAsyncPopup>("Popups/Ready");
    bool openCalled = false;
    // A plain record for a view that works with AsyncPopupParams makes the manager wrap it. The
    // checks below pin down what the wrapper leaves out.
    auto plain = std::make_shared<PopupParams>("ReadyAsync", NavigationType::Queue);
    plain->OpenCallback = [&] { openCalled = true; };
    Popups().Register(plain);
    RunFor(0.5);
    ASSERT_EQ(ActivePopup(), "ReadyAsync");
    EXPECT_EQ(view->checkedWith, nullptr) << "a wrapped plain record is checked as null";
    EXPECT_FALSE(view->GetSceneObject().ActiveSelf());
    EXPECT_EQ(Overlays().ActiveView->ContentType, "LoadingOverlay");
    // Five seconds is well past the 2 s limit used in the previous test, so a limit applied by
    // mistake would show up here.
    RunFor(5.0);
    EXPECT_FALSE(_log.Contains("Waiting timer has finished")) << "no time limit for a wrapped record";
    EXPECT_FALSE(view->GetSceneObject().ActiveSelf());

    view->ready = true;
    // InitializeContent looks at the flag each time it is resumed, so a few frames are needed
    // before it ends, the overlay closes and the view is shown.
    Frames(3);
    EXPECT_TRUE(view->ContentInitialized());
    EXPECT_EQ(Overlays().ActiveView.Get(), nullptr) << "the loading overlay (no animation) closed";
    EXPECT_TRUE(view->GetSceneObject().ActiveSelf());
    // Being visible is not yet being opened: this turns true only later, when the opening has had
    // time to finish.
    EXPECT_FALSE(view->PopupOpened());
    RunFor(0.4);
    EXPECT_TRUE(view->PopupOpened());
    EXPECT_FALSE(openCalled) << "the wrapped record does not carry the callbacks";
    Popups().Close();
    RunFor(0.3);
    EXPECT_EQ(ActivePopup(), "");
    EXPECT_FALSE(view->GetSceneObject().ActiveSelf());
}

TEST_F(PopupManagerTest, AsyncPopupWhosePreconditionsFailClosesAndTheNextOneOpens) {
    auto* view = Content<ReadyAsyncPopup>("Popups/Ready");
    view->conditionsHold = false;
    auto params = std::make_shared<AsyncPopupParams>("ReadyAsync", 3, false);
    Popups().Register(params);
    Popups().Register("PopupB", NavigationType::Queue);
    std::vector<std::string> closed;
    // Listening after Register misses nothing, since no popup opens or closes until frames run.
    auto s = Popups().Closed.Listen([&](std::string t) { closed.push_back(t); });
    // 0.6 s is far short of the record's limit of 3, so the close must come from the failed check
    // and not from the timer.
    RunFor(0.6);
    EXPECT_EQ(view->checkedWith, params);
    EXPECT_EQ(closed, (std::vector<std::string>{"ReadyAsync"}));
    EXPECT_FALSE(view->GetSceneObject().ActiveSelf());
    EXPECT_EQ(Overlays().ActiveView.Get(), nullptr);
    EXPECT_EQ(ActivePopup(), "PopupB");
}

}  // namespace
}  // namespace NavigationTests
