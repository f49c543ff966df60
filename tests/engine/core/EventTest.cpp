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
