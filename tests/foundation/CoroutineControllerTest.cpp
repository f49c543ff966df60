/*
 * Checks the rules for starting, stopping and keying coroutines through CoroutineController. A
 * started routine is registered under a key and stepped by the CoroutineWorker host from the next
 * frame on; its end is reported through a per-task callback and the CoroutineFinished event, both
 * with a flag that is true when it was stopped. Keys are unique: a second start under a taken key
 * is refused unless it asks to override. The small routines near the top count or record their
 * steps, so that the tests can compare exact frame numbers.
 */
#include "foundation/CoroutineController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/World.h"
#include "foundation/ActionExtensions.h"
#include "foundation/CoroutineWorker.h"
#include "foundation/EnumeratorExtensions.h"
#include "tests/support/EngineTest.h"

using namespace ZorbetCoroutine;
using Engine::LogChannel;
using Engine::Routine;

namespace {

// Compared as a whole with the captured error lines, so any change in the controller's wording has
// to be repeated here. The key in the text is the default one of Counter.
const std::string kAlreadyExists =
    "[CoroutineController] : Coroutine ALREADY exists! Key: CounterOwnerCount\n"
    "Hint: You can override it or if you want multiple instances then give this coroutine a key!";

class CoroutineControllerTest : public TestSupport::EngineTest {
protected:
    // The debug flag is shared state outside the fixture, so it is set for each test and cleared
    // again in TearDown, or it would carry over into later tests.
    void SetUp() override {
        EngineTest::SetUp();
        ZorbetLog::ZorLog::IsDebugModeOn = true;
    }
    void TearDown() override {
        ZorbetLog::ZorLog::IsDebugModeOn = false;
        EngineTest::TearDown();
    }
    // One frame of 0.125 s; the manual clock makes every wait exact.
    void Frame() { Frames(1, 0.125); }
};

// The count goes up before each yield, so steps equals the number of times the routine was
// resumed. The coroutine keeps a reference to the caller's variable, which must outlive it.
Routine CountForever(int& steps) {
    while (true) {
        ++steps;
        co_yield nullptr;
    }
}
// The two parts of the kind are joined without a separator into the default key
// "CounterOwnerCount". Every call gives a new routine with the same key, which is how the tests
// provoke clashes.
Routine Counter(int& steps) { return RoutineKind(CountForever(steps), "CounterOwner", "Count"); }

// Records one frame number per step. After n recorded steps it needs one more resume to run off
// the end, so a routine with n = 2 finishes on its third frame.
Routine StepsThenEnds(std::vector<long>& frames, int n) {
    for (int i = 0; i < n; ++i) {
        frames.push_back(Engine::Time::FrameCount());
        co_yield nullptr;
    }
}

// The flag is set only when the routine is resumed after its wait, so it tells a stopped wait from
// a completed one.
Routine WaitsRealtime(double seconds, bool& done) {
    co_yield Engine::WaitForSecondsRealtime(seconds);
    done = true;
}

}  // namespace

TEST_F(CoroutineControllerTest, SecondStartUnderATakenKeyIsRefusedUnlessOverridden) {
    int first = 0, second = 0, third = 0;
    std::vector<std::string> callbacks;
    Engine::LogCapture log;
    auto a = CoroutineController::StartCoroutine(Counter(first), false, [&](bool s) { callbacks.push_back(s ? "A stopped" : "A ended"); });
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Key, "CounterOwnerCount");

    // A refused start returns an empty result, and its callback is dropped: "B" never shows up in
    // the list below.
    auto refused = CoroutineController::StartCoroutine(Counter(second), false, [&](bool) { callbacks.push_back("B"); });
    EXPECT_FALSE(refused);
    EXPECT_EQ(log.Lines(LogChannel::Error), std::vector<std::string>{kAlreadyExists});
    Frame();
    Frame();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);

    // With override set, the old task stops running and the new one holds the key before the call
    // returns. The old task's callback still waits for the host's next frame.
    auto c = CoroutineController::StartCoroutine(Counter(third), true, [&](bool s) { callbacks.push_back(s ? "C stopped" : "C ended"); });
    ASSERT_TRUE(c);
    EXPECT_FALSE(a->Running());
    EXPECT_EQ(CoroutineController::Coroutines().at("CounterOwnerCount"), c);
    EXPECT_TRUE(callbacks.empty()) << "the replaced task's callback comes later, from the host";
    Frame();
    EXPECT_EQ(callbacks, std::vector<std::string>{"A stopped"});
    Frame();
    Frame();
    EXPECT_EQ(first, 2) << "a stopped routine is never stepped again";
    // Three frames have passed since the override, one step each, while first keeps the 2 it had
    // before.
    EXPECT_EQ(third, 3);
    EXPECT_EQ(second, 0);
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("CounterOwnerCount"));
    EXPECT_EQ(log.Count(LogChannel::Info), 0u) << "the logger's threshold drops the override notice";
}

TEST_F(CoroutineControllerTest, KeyedDelayStoppedBeforeItsTimeNeverRuns) {
    int runs = 0;
    std::vector<bool> finished;
    auto sub = CoroutineController::CoroutineFinished().Listen([&](ZorCoroutine&, bool s) { finished.push_back(s); });
    CoroutineController::DoAfterGivenTime(10.0f, [&] { ++runs; }, "delay");
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("delay"));
    RunFor(9.0, 0.125);
    CoroutineController::StopCoroutine("delay");
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("delay"));
    // The finished event is raised inside StopCoroutine, with no frame in between. The task
    // callback differs: it arrives later, from the host.
    EXPECT_EQ(finished, std::vector<bool>{true});
    // Runs far beyond the original 10 s, to show that the action stays cancelled and that the
    // event is not raised a second time.
    RunFor(20.0, 0.125);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(finished, std::vector<bool>{true});
}

TEST_F(CoroutineControllerTest, KeyedRoutineTakesItsFirstStepOnTheFrameAfterTheStart) {
    Frame();
    std::vector<long> keyed, plain;
    long startFrame = Engine::Time::FrameCount();
    CoroutineController::StartCoroutine(StepsThenEnds(keyed, 3), "k");
    Engine::FrameLoop::Main().Tasks().Start(StepsThenEnds(plain, 3));
    EXPECT_TRUE(keyed.empty());
    EXPECT_EQ(plain, std::vector<long>{startFrame}) << "a bare task steps at once";
    // Three frames record a step and the fourth lets the routines run off their end.
    Frames(4, 0.125);
    EXPECT_EQ(keyed, (std::vector<long>{startFrame + 1, startFrame + 2, startFrame + 3}));

    // Started from inside a frame (by another task), the first step is still one frame later.
    std::vector<long> inner;
    long innerStart = -1;
    // The coroutine reads its captures through this lambda object, so the lambda has to stay alive
    // until the routine is done; a temporary would not do.
    auto starter = [&]() -> Routine {
        innerStart = Engine::Time::FrameCount();
        CoroutineController::StartCoroutine(StepsThenEnds(inner, 1), "inner");
        co_return;
    };
    // The condition holds from the start, so the action runs in the middle of a frame. The bare
    // task it starts steps at once and stores that frame's number in innerStart.
    CoroutineController::DoAfterCondition([] { return true; }, [&] { Engine::FrameLoop::Main().Tasks().Start(starter()); });
    Frames(3, 0.125);
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0], innerStart + 1);
}

TEST_F(CoroutineControllerTest, UnkeyedDelayIsNotRegisteredAndCannotBeStopped) {
    int runs = 0;
    Engine::LogCapture log;
    int started = 0;
    // Unkeyed delays do not raise the started event either, so this count is still 0 at the end.
    auto sub = CoroutineController::CoroutineStarted().Listen([&](ZorCoroutine&) { ++started; });
    CoroutineController::DoAfterGivenTime(1.0f, [&] { ++runs; });
    EXPECT_TRUE(CoroutineController::Coroutines().empty());
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning(""));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("CoroutineControllerDoAfterGivenTimeRoutine"));
    CoroutineController::StopCoroutine("");
    EXPECT_TRUE(log.Contains(LogChannel::Error, "Coroutine does NOT exist! Key: "));
    // Its wait started at the call: it runs on the first frame at or after 1 s.
    Frames(7, 0.125);
    // Seven frames make 0.875 s, short of the 1 s delay; the eighth reaches exactly 1.0 s. The
    // failed stop above did not disturb the delay.
    EXPECT_EQ(runs, 0);
    Frame();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(started, 0);
}

TEST_F(CoroutineControllerTest, TaskThatEndsByItselfReportsFalseAndFreesItsKey) {
    std::vector<std::string> order;
    std::vector<long> frames;
    auto sub = CoroutineController::CoroutineFinished().Listen([&](ZorCoroutine& t, bool s) {
        order.push_back("finished " + t.Key + (s ? " stopped" : " ended"));
    });
    CoroutineController::StartCoroutine(StepsThenEnds(frames, 2), "two", false, [&](bool s) { order.push_back(s ? "callback true" : "callback false"); });
    // The worker lists the key as soon as the task is started, before its first step.
    EXPECT_EQ(CoroutineWorker::Instance()->ActiveCoroutines, std::vector<std::string>{"two"});
    Frames(2, 0.125);
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("two"));
    Frame();
    // The task's own callback comes before the shared event, and both report false because nobody
    // stopped it.
    EXPECT_EQ(order, (std::vector<std::string>{"callback false", "finished two ended"}));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("two"));
    EXPECT_TRUE(CoroutineController::Coroutines().empty());
    EXPECT_TRUE(CoroutineWorker::Instance()->ActiveCoroutines.empty());
}

TEST_F(CoroutineControllerTest, StoppedWhileWaitingCallsBackWhenTheWaitEnds) {
    bool done = false;
    std::vector<bool> callback;
    CoroutineController::StartCoroutine(WaitsRealtime(2.0, done), "wait", false, [&](bool s) { callback.push_back(s); });
    Frames(3, 0.125);
    // By now 0.375 s have passed and the routine is inside its 2 s wait. Stopping does not cut the
    // wait short for the callback: it is still missing after 1.375 s in all and has arrived by
    // 2.875 s.
    CoroutineController::StopCoroutine("wait");
    RunFor(1.0, 0.125);
    EXPECT_TRUE(callback.empty());
    RunFor(1.5, 0.125);
    EXPECT_EQ(callback, std::vector<bool>{true});
    EXPECT_FALSE(done);
}

TEST_F(CoroutineControllerTest, StopAndQueryOfRoutinesUseTheirDefaultKey) {
    int steps = 0;
    Engine::LogCapture log;
    CoroutineController::StopCoroutine(Routine{});
    EXPECT_TRUE(log.Entries().empty()) << "a null routine does nothing and writes nothing";
    EnumeratorExtensions::StartCoroutine(Counter(steps));
    int other = 0;
    // The routine built here serves only to supply its default key; the one being asked about is
    // the Counter started above.
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(Counter(other)));
    EnumeratorExtensions::StopCoroutine(Counter(other));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("CounterOwnerCount"));
    // A routine without a kind has the empty key.
    CoroutineController::StartCoroutine(CountForever(steps));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning(""));
    // An explicit key wins over the routine's own. The Counter passed in would default to
    // "CounterOwnerCount", yet the task that ends is the one started from CountForever.
    EnumeratorExtensions::StopCoroutine(Counter(other), "");
    EXPECT_TRUE(CoroutineController::Coroutines().empty());
    // A null key means the routine's default key.
    CoroutineController::StartCoroutine(Counter(steps), static_cast<const char*>(nullptr));
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("CounterOwnerCount"));
    CoroutineController::StopCoroutine("CounterOwnerCount");
    EXPECT_TRUE(CoroutineController::Coroutines().empty());
    // Refused starts and stops of unknown keys both log errors, so a count of 0 confirms that each
    // call above found what it expected.
    EXPECT_EQ(log.Count(LogChannel::Error), 0u);
}

TEST_F(CoroutineControllerTest, PausedTaskHoldsWithoutStepping) {
    int steps = 0;
    auto task = CoroutineController::StartCoroutine(Counter(steps));
    Frames(2, 0.125);
    // A paused task keeps its key and still counts as running. Resuming does not make up for
    // missed frames: after three paused frames the next one adds a single step, from 2 to 3.
    task->Pause();
    Frames(3, 0.125);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("CounterOwnerCount"));
    task->Resume();
    Frame();
    EXPECT_EQ(steps, 3);
}

TEST_F(CoroutineControllerTest, DelaysCountRealOrScaledTime) {
    Engine::Time::SetTimeScale(0.5f);
    int real = 0, scaled = 0, condition = 0, fixed = 0;
    bool gate = false;
    // The last argument selects real time. At a time scale of 0.5, one second of frames completes
    // this delay but gives the scaled one below just 0.5 s, so that one needs the second RunFor.
    CoroutineController::DoAfterGivenTime(1.0f, [&] { ++real; }, std::nullopt, false, true);
    CoroutineController::DoAfterGivenTime(1.0f, [&] { ++scaled; }, std::nullopt, false, false);
    // ActionExtensions takes the action first and the condition second, the reverse of
    // CoroutineController::DoAfterCondition.
    ActionExtensions::DoAfterCondition([&] { ++condition; }, [&] { return gate; }, "cond");
    ActionExtensions::DoAfterFixedUpdate([&] { ++fixed; });
    RunFor(1.0, 0.125);
    EXPECT_EQ(real, 1);
    EXPECT_EQ(scaled, 0);
    EXPECT_EQ(fixed, 1);
    EXPECT_EQ(condition, 0);
    EXPECT_TRUE(CoroutineController::IsCoroutineRunning("cond"));
    gate = true;
    RunFor(1.0, 0.125);
    EXPECT_EQ(scaled, 1);
    EXPECT_EQ(condition, 1);
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("cond"));
}

TEST_F(CoroutineControllerTest, KeyedDelayOverrideAndRefusal) {
    std::vector<int> ran;
    CoroutineController::DoAfterGivenTime(1.0f, [&] { ran.push_back(1); }, "d");
    // The key is still held by the first delay, so this one is refused and 2 is never recorded.
    CoroutineController::DoAfterGivenTime(1.0f, [&] { ran.push_back(2); }, "d");
    RunFor(2.0, 0.125);
    EXPECT_EQ(ran, std::vector<int>{1});
    // The first delay has run and released the key, so this start is accepted, only to be replaced
    // by the overriding one on the next line before its second is up.
    CoroutineController::DoAfterGivenTime(1.0f, [&] { ran.push_back(3); }, "d");
    CoroutineController::DoAfterGivenTime(1.0f, [&] { ran.push_back(4); }, "d", true);
    RunFor(2.0, 0.125);
    EXPECT_EQ(ran, (std::vector<int>{1, 4}));
}

TEST_F(CoroutineControllerTest, HostIsOneSurvivingObjectAndTasksOutliveLevelChanges) {
    CoroutineWorker* worker = CoroutineWorker::Instance();
    EXPECT_EQ(worker, CoroutineWorker::Instance());
    EXPECT_EQ(worker->GetSceneObject().Name(), "_CoroutineWorker");
    EXPECT_TRUE(worker->GetSceneObject().GetScene()->persistent);
    int steps = 0;
    CoroutineController::StartCoroutine(Counter(steps));
    Frame();
    // The worker sits in a persistent scene, so changing the active scene neither destroys it nor
    // interrupts its tasks: one step comes before the change and one after.
    Engine::World::NewActiveScene("Next");
    Frame();
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(worker, CoroutineWorker::Instance());
}

TEST_F(CoroutineControllerTest, RoutineThatThrowsEndsAndFreesItsKey) {
    std::vector<bool> callback;
    // Yields once so that the exception comes on the second step, when the host is already driving
    // the task, and not during the start call.
    auto thrower = []() -> Routine {
        co_yield nullptr;
        throw std::runtime_error("broken routine");
    };
    Engine::LogCapture log;
    CoroutineController::StartCoroutine(thrower(), "t", false, [&](bool s) { callback.push_back(s); });
    Frames(3, 0.125);
    // A thrown exception counts as ending by itself, hence false. It is logged on the Exception
    // channel and does not escape from Frames.
    EXPECT_EQ(callback, std::vector<bool>{false});
    EXPECT_TRUE(log.Contains(LogChannel::Exception, "broken routine"));
    EXPECT_FALSE(CoroutineController::IsCoroutineRunning("t"));
    EXPECT_TRUE(CoroutineController::StartCoroutine(thrower(), "t"));
}

TEST_F(CoroutineControllerTest, TasksTheHostDropsFinishAsStoppedAndFreeTheirKeys) {
    // Every task stopped at once (a fresh run of the frame loop), and the host object destroyed.
    for (int round = 0; round < 2; ++round) {
        // Both rounds share the assertions below, so the trace tells which way of dropping the
        // tasks failed.
        SCOPED_TRACE(round == 0 ? "StopAll" : "host destroyed");
        std::vector<bool> callback;
        std::vector<std::pair<std::string, bool>> finished;
        auto sub = CoroutineController::CoroutineFinished().Listen(
            [&](ZorCoroutine& t, bool stopped) { finished.emplace_back(t.Key, stopped); });
        int steps = 0;
        auto task = CoroutineController::StartCoroutine(Counter(steps), false, [&](bool s) { callback.push_back(s); });
        ASSERT_TRUE(task);
        Frame();
        if (round == 0) {
            // StopAll reports the end of the task before it returns, so no frame is needed here;
            // the round that destroys the host runs one before checking.
            Engine::FrameLoop::Main().Tasks().StopAll();
        } else {
            Engine::World::DestroyImmediate(&CoroutineWorker::Instance()->GetSceneObject());
            Frame();
        }
        EXPECT_EQ(callback, std::vector<bool>{true});
        EXPECT_EQ(finished, (std::vector<std::pair<std::string, bool>>{{"CounterOwnerCount", true}}));
        EXPECT_FALSE(task->Running());
        EXPECT_FALSE(CoroutineController::IsCoroutineRunning("CounterOwnerCount"));
        EXPECT_TRUE(CoroutineController::Coroutines().empty());
        // The key is free again, and the new task runs.
        Engine::LogCapture log;
        int again = 0;
        // In the second round the old host is gone, so this start also shows that a working one is
        // available again.
        EXPECT_TRUE(CoroutineController::StartCoroutine(Counter(again)));
        Frames(2, 0.125);
        EXPECT_EQ(again, 2);
        EXPECT_FALSE(log.Contains(LogChannel::Error, "ALREADY"));
        // The routine refers to the local variable again, so it is stopped and given a frame to
        // finish before that variable goes out of scope. This also frees the key for the next
        // round.
        CoroutineController::StopCoroutine(Counter(again));
        Frame();
    }
}
