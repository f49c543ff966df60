/*
 * Plays sequences through the real frame loop and checks where their parts stand at chosen
 * moments. Each test builds a sequence from tweens, intervals and callbacks, advances time in
 * steps of 1/64 s, and compares transforms and recorded events with a timeline worked out by hand.
 * Appended items start at the current end, joined ones start together with the item before them,
 * and a delay counts as part of an item's length. The later tests cover killing, refused calls,
 * destroyed targets and clearing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/Log.h"
#include "tests/engine/tween/TweenFixture.h"

using namespace Engine;

namespace {
// One axis is enough, because the tweens read through this scale all three axes alike.
float ScaleOf(const Transform& t) { return t.LocalScale().x; }
}  // namespace

TEST_F(TweenTest, SequencePlacesAppendedJoinedAndIntervalledItemsInTime) {
    Transform& a = NewTransform("a");
    Transform& b = NewTransform("b");
    std::vector<std::string> events;
    auto seq = Tweens::NewSequence();
    // The timeline: a grows from 0 to 1 s; b joins at 0, waits 0.25 s and moves until 0.75 s; the
    // interval lasts until 1.5 s; a shrinks until 2.5 s, where "end" fires. InsertCallback takes
    // an absolute time, so "half" fires at 0.5 s although it is added last.
    seq.Append(Tweens::Scale(a, 2.0f, 1.0f).SetEase(Ease::Linear))
        .Join(Tweens::LocalMoveX(b, 4.0f, 0.5f).SetEase(Ease::Linear).SetDelay(0.25f))
        .AppendInterval(0.5f)
        .Append(Tweens::Scale(a, 1.0f, 1.0f).SetEase(Ease::Linear).OnStart([&] { events.push_back("shrink"); }))
        .AppendCallback([&] { events.push_back("end"); })
        .InsertCallback(0.5f, [&] { events.push_back("half"); })
        .OnComplete([&] { events.push_back("complete"); });
    EXPECT_FLOAT_EQ(seq.Duration(), 2.5f);
    EXPECT_EQ(Tweens::ActiveCount(), 1);  // the parts play inside the sequence

    Play(0.25);
    EXPECT_NEAR(ScaleOf(a), 1.25f, 1e-5f);
    EXPECT_EQ(b.LocalPosition().x, 0.0f);
    // At 0.5 s b has moved for 0.25 s of its 0.5 s, so it is half way to 4.
    Play(0.25);
    EXPECT_NEAR(b.LocalPosition().x, 2.0f, 1e-5f);
    EXPECT_EQ(events, std::vector<std::string>{"half"});
    Play(0.75);  // 1.25 s: inside the interval
    EXPECT_EQ(ScaleOf(a), 2.0f);
    EXPECT_EQ(b.LocalPosition().x, 4.0f);
    Play(0.75);  // 2.0 s: half way back
    EXPECT_NEAR(ScaleOf(a), 1.5f, 1e-5f);
    Play(0.5);
    EXPECT_EQ(ScaleOf(a), 1.0f);
    // "end" sits at the very end of the sequence and still has to run before the completion
    // callback.
    EXPECT_EQ(events, (std::vector<std::string>{"half", "shrink", "end", "complete"}));
    EXPECT_FALSE(seq.IsActive());
}

// The delay of the second part opens a gap inside the sequence: growth runs from 0 to 0.5 s, the
// wait until 1.5 s and the shrinking until 2.0 s. The row must hold 1.1 during the wait.
TEST_F(TweenTest, NestedDelaysCountAsPartOfTheirPlace) {
    // A row grows, waits while the others move, and shrinks again; the whole lasts 1 s plus the wait.
    Transform& row = NewTransform();
    std::vector<std::pair<std::string, double>> events;
    auto now = [] { return Time::UnscaledTime(); };
    Tweens::NewSequence()
        .Append(Tweens::Scale(row, 1.1f, 0.5f).SetEase(Ease::Linear).OnComplete([&] { events.push_back({"grown", now()}); }))
        .Append(Tweens::Scale(row, 1.0f, 0.5f).SetEase(Ease::Linear).SetDelay(1.0f).OnComplete([&] {
            events.push_back({"shrunk", now()});
        }))
        .OnComplete([&] { events.push_back({"done", now()}); });
    Play(1.5);
    EXPECT_NEAR(ScaleOf(row), 1.1f, 1e-5f);
    Play(0.5);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, "grown");
    EXPECT_NEAR(events[0].second, 0.5, 1e-9);
    EXPECT_EQ(events[1].first, "shrunk");
    EXPECT_NEAR(events[1].second, 2.0, 1e-9);
    EXPECT_EQ(events[2].first, "done");
    EXPECT_EQ(ScaleOf(row), 1.0f);
}

// One cycle lasts 1 s. At 1.25 s a restarted sequence is half way through its first move, at 0.5,
// while a yoyo has come back from 2 to 1.5.
TEST_F(TweenTest, SequenceLoopsRestartFromTheBeginningOrPlayBackwards) {
    struct Case {
        LoopType type;
        float xAt1_25;
    };
    for (Case c : {Case{LoopType::Restart, 0.5f}, Case{LoopType::Yoyo, 1.5f}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Transform& t = NewTransform();
        int calls = 0, steps = 0;
        Tweens::NewSequence()
            .AppendCallback([&] { ++calls; })
            .Append(Tweens::LocalMoveX(t, 1.0f, 0.5f).SetEase(Ease::Linear))
            .Append(Tweens::LocalMoveX(t, 2.0f, 0.5f).SetEase(Ease::Linear))
            .SetLoops(2, c.type)
            .OnStepComplete([&] { ++steps; });
        Play(0.75);
        EXPECT_NEAR(t.LocalPosition().x, 1.5f, 1e-5f);
        Play(0.5);
        // Restart must reuse the start value of the first round. Reading it again at x = 2 would
        // move from 2 to 1 and give 1.5 here instead of 0.5.
        EXPECT_NEAR(t.LocalPosition().x, c.xAt1_25, 1e-5f);
        Play(0.75);
        EXPECT_NEAR(t.LocalPosition().x, c.type == LoopType::Restart ? 2.0f : 0.0f, 1e-5f);
        EXPECT_EQ(steps, 2);
        // The callback at time 0 fires again when the sequence restarts, but not when a yoyo plays
        // back over it.
        EXPECT_EQ(calls, c.type == LoopType::Restart ? 2 : 1);
    }
}

TEST_F(TweenTest, EndlessSequenceWithJoinedDelaysKeepsItsRhythm) {
    // Hand shrinks, then a point grows; after a pause both return together; over and over.
    Transform& hand = NewTransform("hand");
    Transform& point = NewTransform("point");
    // One round lasts 1.75 s: the hand shrinks until 0.5 s, the point grows until 1.0 s, both wait
    // until 1.25 s and return by 1.75 s. The joined tween needs the same delay as the one before
    // it, since it starts at that tween's place and not after its delay.
    Tweens::NewSequence()
        .Append(Tweens::Scale(hand, 0.5f, 0.5f).SetEase(Ease::Linear))
        .Append(Tweens::Scale(point, 2.0f, 0.5f).SetEase(Ease::Linear))
        .Append(Tweens::Scale(hand, 1.0f, 0.5f).SetEase(Ease::Linear).SetDelay(0.25f))
        .Join(Tweens::Scale(point, 1.0f, 0.5f).SetEase(Ease::Linear).SetDelay(0.25f))
        .SetLoops(-1);
    Play(1.25);
    EXPECT_EQ(ScaleOf(hand), 0.5f);
    EXPECT_EQ(ScaleOf(point), 2.0f);
    Play(0.25);  // 1.5 s: half way back
    EXPECT_NEAR(ScaleOf(hand), 0.75f, 1e-5f);
    EXPECT_NEAR(ScaleOf(point), 1.5f, 1e-5f);
    // 2.0 - 1.75 leaves 0.25 s of the second round, so the hand is half way from 1 to 0.5.
    Play(0.5);  // 2.0 s: the second round, a quarter into the first step
    EXPECT_NEAR(ScaleOf(hand), 0.75f, 1e-5f);
    EXPECT_EQ(ScaleOf(point), 1.0f);
    Play(1.75 * 3);
    EXPECT_TRUE(Tweens::IsTweening(&hand));
    EXPECT_TRUE(Tweens::IsTweening(&point));
}

TEST_F(TweenTest, PrependAndInsertShiftAndPlaceItems) {
    Transform& t = NewTransform();
    std::vector<std::pair<std::string, double>> events;
    // The name is captured by value because the parameter is gone once mark returns; the event
    // list outlives the sequence's playing and is taken by reference.
    auto mark = [&](const char* what) { return [&events, what] { events.push_back({what, Time::UnscaledTime()}); }; };
    auto seq = Tweens::NewSequence();
    // Each prepend pushes the existing items back. The x move starts at 0, then at 0.25 s behind
    // the y move, then at 0.5 s behind the interval, and ends at 1.0 s. Insert comes last, so its
    // 0.125 s counts from the final beginning and shifts nothing.
    seq.Append(Tweens::LocalMoveX(t, 1.0f, 0.5f).OnStart(mark("append")))
        .Prepend(Tweens::LocalMoveY(t, 1.0f, 0.25f).OnStart(mark("prepend")))
        .PrependInterval(0.25f)
        .PrependCallback(mark("first"))
        .Insert(0.125f, Tweens::LocalMoveZ(t, 1.0f, 0.125f).OnStart(mark("insert")));
    EXPECT_FLOAT_EQ(seq.Duration(), 1.0f);
    Play(1.0);
    ASSERT_EQ(events.size(), 4u);
    // A callback at time 0 fires in the first frame, and that frame's clock already reads 1/64 s.
    std::vector<std::pair<std::string, double>> expected = {
        {"first", 1.0 / 64}, {"insert", 0.125}, {"prepend", 0.25}, {"append", 0.5}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].first, expected[i].first);
        EXPECT_NEAR(events[i].second, expected[i].second, 1e-9) << events[i].first;
    }
    EXPECT_EQ(t.LocalPosition(), Vec3(1, 1, 1));
}

TEST_F(TweenTest, KillingASequenceWithCompletionFinishesEveryPartOnce) {
    Transform& t = NewTransform();
    int partDone = 0, callback = 0, done = 0;
    auto seq = Tweens::NewSequence();
    seq.Append(Tweens::Scale(t, 2.0f, 1.0f).OnComplete([&] { ++partDone; }))
        .AppendCallback([&] { ++callback; })
        .Append(Tweens::LocalMove(t, {3, 0, 0}, 1.0f).OnComplete([&] { ++partDone; }))
        .OnComplete([&] { ++done; });
    Play(0.5);
    // Half way through the first part, completion has to carry the unstarted move to its end as
    // well and run the callbacks in between, each once.
    seq.Kill(true);
    EXPECT_EQ(t.LocalScale(), Vec3(2, 2, 2));
    EXPECT_EQ(t.LocalPosition(), Vec3(3, 0, 0));
    EXPECT_EQ(partDone, 2);
    EXPECT_EQ(callback, 1);
    EXPECT_EQ(done, 1);
    Play(1.0);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Misuse of a sequence is logged as an error and the call has no effect; nothing is thrown. The
// part stays with its first sequence and cannot be killed alone, and a sequence that has begun
// keeps its length of 0.5 s.
TEST_F(TweenTest, AStartedSequenceOrATakenTweenIsRefusedWithAnError) {
    LogCapture log;
    Transform& t = NewTransform();
    auto part = Tweens::Scale(t, 2.0f, 0.5f);
    auto seq = Tweens::NewSequence();
    seq.Append(part);
    Tweens::NewSequence().Append(part);
    EXPECT_TRUE(log.Contains(LogChannel::Error, "already part of a sequence"));
    part.Kill();
    EXPECT_TRUE(log.Contains(LogChannel::Error, "kill the sequence instead"));
    EXPECT_TRUE(part.IsActive());
    Play(0.125);
    seq.Append(Tweens::LocalMove(t, {1, 0, 0}, 0.5f));
    EXPECT_TRUE(log.Contains(LogChannel::Error, "has begun playing"));
    EXPECT_FLOAT_EQ(seq.Duration(), 0.5f);
    Tweens::NewSequence().Append(Tweens::LocalMove(t, {2, 0, 0}, 0.25f).SetLoops(-1));
    EXPECT_TRUE(log.Contains(LogChannel::Error, "endless tween inside a sequence plays one cycle"));
}

TEST_F(TweenTest, APartWhoseTargetWasDestroyedDropsOutWhileTheSequenceGoesOn) {
    auto* coin = SceneObject::Create("coin");
    // The key is taken before the coin is destroyed and is only compared as an address afterwards.
    // The cast goes through Object first, because a base part can have a different address from
    // the whole object.
    const void* coinKey = static_cast<const Object*>(&coin->GetTransform());
    Transform& other = NewTransform("other");
    int done = 0;
    Tweens::NewSequence()
        .Append(Tweens::LocalMove(coin->GetTransform(), {5, 0, 0}, 1.0f))
        .Join(Tweens::Scale(other, 2.0f, 1.0f).SetEase(Ease::Linear))
        .OnComplete([&] { ++done; });
    // The destroyed coin must not end the sequence: the joined scale still reaches 2 at 1.0 s and
    // completion fires once.
    Play(0.25);
    EXPECT_TRUE(Tweens::IsTweening(TweenTarget::Key(coinKey)));
    World::Destroy(coin);
    Play(0.25);
    EXPECT_FALSE(Tweens::IsTweening(TweenTarget::Key(coinKey)));
    EXPECT_TRUE(Tweens::IsTweening(&other));
    Play(0.5);
    EXPECT_EQ(ScaleOf(other), 2.0f);
    EXPECT_EQ(done, 1);
}

TEST_F(TweenTest, SequenceOnRealTimeIgnoresAStoppedClock) {
    Time::SetTimeScale(0.0f);
    Transform& t = NewTransform();
    // The update type is set on the sequence alone and has to govern its parts: with the clock
    // stopped, the scale is still half way from 1 to 3 after 0.25 s.
    Tweens::NewSequence()
        .Append(Tweens::Scale(t, 3.0f, 0.5f).SetEase(Ease::Linear))
        .SetUpdate(UpdateType::Realtime);
    Play(0.25);
    EXPECT_NEAR(ScaleOf(t), 2.0f, 1e-5f);
}

TEST_F(TweenTest, ACallbackThatKillsItsOwnSequenceStopsEverythingAfterIt) {
    Transform& t = NewTransform();
    int later = 0, kills = 0;
    // The handle is declared before the sequence is built, so that the callback can capture it by
    // reference and kill through it.
    Sequence seq;
    seq = Tweens::NewSequence();
    seq.Append(Tweens::Scale(t, 2.0f, 0.25f).OnComplete([&] { seq.Kill(); }))
        .AppendCallback([&] { ++later; })
        .Append(Tweens::Scale(t, 5.0f, 0.25f).OnStart([&] { ++later; }))
        .OnKill([&] { ++kills; });
    // The callback behind the first part is due at the same 0.25 s at which the kill happens, so
    // the sequence has to notice its own death within that frame.
    Play(1.0);
    EXPECT_EQ(t.LocalScale(), Vec3(2, 2, 2));
    EXPECT_EQ(later, 0);
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

// Clear does not even run OnKill, unlike Kill. The fixture clears after every test, when the
// locals captured by a test's callbacks no longer exist, so a callback run from there would touch
// dead variables.
TEST_F(TweenTest, ClearDropsEveryTweenWithoutCallbacks) {
    float v = 0;
    int calls = 0;
    Tweens::Value(0.0f, 1.0f, 1.0f, [&](float x) { v = x; }).SetEase(Ease::Linear).OnKill([&] { ++calls; });
    Tweens::DelayedCall(0.5f, [&] { ++calls; });
    Play(0.25);
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    Tweens::Clear();
    Play(1.0);
    EXPECT_NEAR(v, 0.25f, 1e-5f);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}
