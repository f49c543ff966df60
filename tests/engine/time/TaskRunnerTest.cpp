/*
 * Checks how coroutine tasks are started, resumed and stopped. The small routines below record
 * their progress in variables passed by reference, and each test starts some of them on the main
 * loop's runner, advances frames and compares the record. A task runs inside Start up to its first
 * wait, and from then on the kind of wait decides in which part of which frame it goes on. The
 * later tests cover how tasks end early, through their handle, their owner or StopAll, and how the
 * starter is told.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/time/TaskRunner.h"
#include "tests/support/EngineTest.h"

using namespace Engine;

class TaskRunnerTest : public TestSupport::EngineTest {
protected:
    TaskRunner& Tasks() { return FrameLoop::Main().Tasks(); }
};

namespace {
// Counts before it waits, so the number is one for the start plus one for each time it was
// resumed.
Routine Counter(int& steps) {
    while (true) {
        ++steps;
        co_yield nullptr;
    }
}
// The flag is set only once the wait is over, so a task that was stopped while waiting leaves it
// false.
Routine WaitThen(Wait w, bool& done) {
    co_yield std::move(w);
    done = true;
}
Routine Inner(std::vector<int>& log) {
    log.push_back(2);
    co_yield nullptr;
    log.push_back(3);
}
Routine Outer(std::vector<int>& log) {
    log.push_back(1);
    co_yield Inner(log);
    log.push_back(4);
}
// Logs "<name><n>" after its n-th wait is over.
Routine Logged(std::vector<std::string>& log, std::string name, std::vector<Wait> waits) {
    // The name and waits are parameters by value and so live in the coroutine's frame across its
    // waits. The log is a reference and must outlive the task.
    for (std::size_t i = 0; i < waits.size(); ++i) {
        co_yield waits[i];
        log.push_back(name + std::to_string(i + 1));
    }
}
Routine Thrower() {
    // Waits first, so that the exception comes while the runner resumes the task in a frame and
    // not out of Start.
    co_yield nullptr;
    throw std::runtime_error("boom");
}
}  // namespace

TEST_F(TaskRunnerTest, StartRunsToTheFirstWaitAndResumesOncePerFrame) {
    int steps = 0;
    auto h = Tasks().Start(Counter(steps));
    EXPECT_EQ(steps, 1);
    Frames(3);
    EXPECT_EQ(steps, 4);
    h.Stop();
    Frames(2);
    EXPECT_EQ(steps, 4);
    EXPECT_FALSE(h.Running());
}

TEST_F(TaskRunnerTest, ScaledWaitsFollowTheTimeScaleAndRealtimeWaitsDoNot) {
    // At a quarter of normal speed a scaled second takes four real ones. The runs add up to 0.99,
    // 1.01 and 4.01 s real, and the last is just over 1 s scaled.
    Time::SetTimeScale(0.25f);
    bool scaled = false, real = false;
    Tasks().Start(WaitThen(WaitForSeconds(1.0), scaled));
    Tasks().Start(WaitThen(WaitForSecondsRealtime(1.0), real));
    RunFor(0.99, 0.01);
    EXPECT_FALSE(real);
    RunFor(0.02, 0.01);
    EXPECT_TRUE(real);
    EXPECT_FALSE(scaled);
    RunFor(3.0, 0.01);
    EXPECT_TRUE(scaled);
}

TEST_F(TaskRunnerTest, UntilCustomFixedAndEndOfFrameWaits) {
    bool flag = false, until = false, fixed = false, eof = false, custom = false;
    struct Gate : CustomYieldInstruction {
        bool open = false;
        bool KeepWaiting() override { return !open; }
    };
    auto gate = std::make_shared<Gate>();
    Tasks().Start(WaitThen(WaitUntil([&] { return flag; }), until));
    Tasks().Start(WaitThen(WaitForFixedUpdate(), fixed));
    Tasks().Start(WaitThen(WaitForEndOfFrame(), eof));
    Tasks().Start(WaitThen(WaitCustom(gate), custom));
    // 0.001 s is less than a fixed step of 0.02 s. The next frame brings the total to 0.021 s,
    // which is enough for one.
    Frames(1, 0.001);  // no fixed step in this frame
    EXPECT_TRUE(eof);
    EXPECT_FALSE(fixed);
    Frames(1, 0.02);
    EXPECT_TRUE(fixed);
    EXPECT_FALSE(until);
    flag = true;
    gate->open = true;
    Frames(1);
    EXPECT_TRUE(until);
    EXPECT_TRUE(custom);
}

TEST_F(TaskRunnerTest, NestedRoutineRunsToItsEndBeforeTheParentGoesOn) {
    std::vector<int> log;
    Tasks().Start(Outer(log));
    // Start goes straight through the outer routine into the inner one and stops at the inner
    // one's first wait.
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    Frames(1);
    // Both entries come in the same frame: the parent goes on as soon as the inner routine ends,
    // without waiting for another frame.
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(TaskRunnerTest, OwnedTaskEndsWithItsOwnerAndAThrowingTaskEndsAlone) {
    int steps = 0;
    auto* o = SceneObject::Create("owner");
    struct C : Component {};
    auto* c = o->AddComponent<C>();
    auto owned = Tasks().Start(Counter(steps), c);
    std::string error;
    TaskRunner::SetErrorHandler([&](const std::string& m) { error = m; });
    auto bad = Tasks().Start(Thrower());
    Frames(1);
    EXPECT_EQ(error, "boom");
    EXPECT_FALSE(bad.Running());
    // The counter, started before the thrower, still gets its turn in the frame in which the other
    // fails: one from Start and one from this frame.
    EXPECT_EQ(steps, 2);
    o->SetActive(false);
    Frames(1);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(owned.Running());
    // The handler is static and outlives the test, while the one set above refers to a local
    // string. It has to be replaced before that string is gone.
    TaskRunner::SetErrorHandler([](const std::string&) {});
}

TEST_F(TaskRunnerTest, EachPhaseResumesItsTasksInStartOrderAsTheyChangeKindsOfWait) {
    std::vector<std::string> log;
    auto frame = [&] {
        log.push_back("|");
        Frames(1, 0.02);  // one physics step a frame
    };
    const Wait fixed = WaitForFixedUpdate(), next = NextFrame(), eof = WaitForEndOfFrame();
    // Each entry's number is the wait that has just ended, so "A1" marks the end of A's
    // physics-step wait.
    Tasks().Start(Logged(log, "A", {fixed, next, eof}));
    Tasks().Start(Logged(log, "B", {next, next, eof}));
    Tasks().Start(Logged(log, "C", {eof, fixed, next}));
    frame();
    frame();
    frame();
    // Frame 1: A after the step, B after Update, C at the end of the frame. Frame 2: C after the
    // step; A and B after Update, then both at the end of the frame in start order. A wait taken
    // during a frame's step is for the next frame's Update.
    EXPECT_EQ(log, (std::vector<std::string>{"|", "A1", "B1", "C1", "|", "C2", "A2", "B2", "A3", "B3", "|", "C3"}));

    // A task that joins a phase later than one started after it still comes first there.
    log.clear();
    Tasks().Start(Logged(log, "E", {next, eof}));
    Tasks().Start(Logged(log, "F", {eof, eof}));
    frame();
    frame();
    // E1 is logged after Update, and E then joins the end-of-frame waiters where F already is. E
    // was started first and so still goes first. F's second end-of-frame wait is taken during that
    // phase and ends in the next frame.
    EXPECT_EQ(log, (std::vector<std::string>{"|", "E1", "E2", "F1", "|", "F2"}));
    EXPECT_EQ(Tasks().Count(), 0u);
}

TEST_F(TaskRunnerTest, PhysicsStepWaitersEndWithTheirOwnerWhileTimeStandsStill) {
    auto* o = SceneObject::Create("owner");
    struct C : Component {};
    auto* c = o->AddComponent<C>();
    bool done = false;
    auto h = Tasks().Start(WaitThen(WaitForFixedUpdate(), done), c);
    // At scale zero no physics step comes, so the waiter cannot be dropped by the step that would
    // resume it; the frame itself has to notice that the owner is inactive.
    Time::SetTimeScale(0);
    Frames(2);
    EXPECT_TRUE(h.Running());
    o->SetActive(false);
    Frames(1);
    EXPECT_FALSE(h.Running());
    Time::SetTimeScale(1);
    o->SetActive(true);
    // The owner is active again and steps run, yet the flag stays false: a task that has ended is
    // not taken up again.
    Frames(2, 0.02);
    EXPECT_FALSE(done);
}

TEST_F(TaskRunnerTest, ATaskStoppedBeforeItsRoutineEndsTellsItsStarterOnce) {
    auto* o = SceneObject::Create("owner");
    struct C : Component {};
    auto* c = o->AddComponent<C>();
    std::vector<std::string> told;
    // The name is captured by value because the returned action runs long after this call's
    // parameter is gone.
    auto tell = [&](std::string who) { return [&told, who] { told.push_back(who); }; };
    int steps = 0;
    bool done = false;
    auto byHandle = Tasks().Start(Counter(steps), nullptr, tell("handle"));
    Tasks().Start(Counter(steps), c, tell("owner"));
    Tasks().Start(WaitThen(WaitForFixedUpdate(), done), c, tell("owner-fixed"));
    Tasks().Start(WaitThen(NextFrame(), done), nullptr, tell("ended"));
    byHandle.Stop();
    EXPECT_TRUE(told.empty()) << "never from inside Stop";
    Frames(1);
    EXPECT_EQ(told, (std::vector<std::string>{"handle"})) << "a routine that ends is not a stop";
    o->SetActive(false);
    Time::SetTimeScale(0);  // the physics-step waiter is let go of without a step
    Frames(1);
    EXPECT_EQ(told, (std::vector<std::string>{"handle", "owner", "owner-fixed"}));
    Frames(2);
    // Further frames add nothing, so each stop action has run exactly once.
    EXPECT_EQ(told.size(), 3u);
}

TEST_F(TaskRunnerTest, StopAllTellsEveryStarterAlsoWhenCalledFromInsideATask) {
    std::vector<std::string> told;
    auto tell = [&](std::string who) { return [&told, who] { told.push_back(who); }; };
    int steps = 0;
    Tasks().Start(Counter(steps), nullptr, tell("a"));
    Tasks().Start(Logged(told, "eof", {WaitForEndOfFrame()}), nullptr, tell("b"));
    Tasks().StopAll();
    // Called from outside a task, StopAll has run the stop actions by the time it returns, with no
    // frame in between. The log is shared with the second task, so an "eof1" would show that it
    // had been resumed.
    EXPECT_EQ(told, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Tasks().Count(), 0u);

    // From inside a task: the walk in progress lets go of every list, and a starter that starts
    // again from its stop action gets a running task.
    told.clear();
    auto stopper = []() -> Routine {
        // The first wait moves the StopAll call into a frame, where the runner is in the middle of
        // resuming its tasks.
        co_yield nullptr;
        FrameLoop::Main().Tasks().StopAll();
        co_yield nullptr;
    };
    TaskHandle again;
    Tasks().Start(stopper(), nullptr, tell("stopper"));
    Tasks().Start(Logged(told, "fixed", {WaitForFixedUpdate()}), nullptr, [&] {
        told.push_back("fixed-stopped");
        again = FrameLoop::Main().Tasks().Start(Counter(steps));
    });
    // Without physics steps the second task cannot be resumed normally, so "fixed1" cannot get
    // into the log and only StopAll can end it.
    Time::SetTimeScale(0);
    Frames(1);
    EXPECT_EQ(told, (std::vector<std::string>{"stopper", "fixed-stopped"}));
    EXPECT_TRUE(again.Running());
    const int before = steps;
    Frames(1);
    // Exactly one more step: the task started during StopAll is in the runner's lists once,
    // neither lost nor entered twice.
    EXPECT_EQ(steps, before + 1);
}
