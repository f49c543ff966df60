#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Event.h"

using Engine::Event;

TEST(Event, HandlerRemovedDuringRaiseIsSkippedAndSelfRemovalIsSafe) {
    Event<int> e;
    std::vector<std::string> calls;
    Engine::EventToken second = 0;
    Engine::EventToken first = e.Subscribe([&](int v) {
        calls.push_back("first" + std::to_string(v));
        e.Unsubscribe(first);   // itself
        e.Unsubscribe(second);  // a later one: must not be called in this raise
    });
    second = e.Subscribe([&](int) { calls.push_back("second"); });
    e.Subscribe([&](int) {
        calls.push_back("third");
        e.Subscribe([&](int) { calls.push_back("added"); });  // joins from the next raise
    });
    e.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first1", "third"}));
    calls.clear();
    e.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"third", "added"}));
}

TEST(Event, ListenHandleUnsubscribesOnDestructionAndSurvivesTheEvent) {
    int count = 0;
    Engine::Subscription outlives;
    {
        Event<> e;
        {
            auto sub = e.Listen([&] { ++count; });
            e.Raise();
        }
        e.Raise();
        EXPECT_EQ(count, 1);
        outlives = e.Listen([&] { ++count; });
    }
    outlives.Reset();  // the event is gone: must not crash
    EXPECT_FALSE(outlives.Active());
}

// An owner whose event's handler destroys the owner (a component destroyed from its own
// callback): the raise must neither read the destroyed event nor call the handlers after it.
TEST(Event, HandlerThatDestroysTheEventsOwnerEndsTheRaise) {
    struct Owner {
        Event<int> changed;
    };
    auto* owner = new Owner;
    std::vector<std::string> calls;
    owner->changed.Subscribe([&](int v) { calls.push_back("before" + std::to_string(v)); });
    owner->changed.Subscribe([&](int v) {
        calls.push_back("destroys" + std::to_string(v));
        delete owner;
        owner = nullptr;
    });
    owner->changed.Subscribe([&](int) { calls.push_back("after"); });
    Engine::Subscription held = owner->changed.Listen([&](int) { calls.push_back("held"); });
    owner->changed.Raise(7);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(calls, (std::vector<std::string>{"before7", "destroys7"}));
    held.Reset();  // the event is gone: nothing to unsubscribe from
    EXPECT_FALSE(held.Active());
}
