// Multicast events: subscribe by token or RAII handle; raising calls a snapshot of the handlers,
// so a handler may subscribe or unsubscribe itself or others while being called.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace Engine {

using EventToken = std::uint64_t;

// Keeps one subscription alive; unsubscribes when destroyed or reset.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> unsubscribe) : _unsubscribe(std::move(unsubscribe)) {}
    Subscription(Subscription&& other) noexcept : _unsubscribe(std::exchange(other._unsubscribe, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            _unsubscribe = std::exchange(other._unsubscribe, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { Reset(); }

    void Reset() {
        if (_unsubscribe) std::exchange(_unsubscribe, nullptr)();
    }
    bool Active() const { return static_cast<bool>(_unsubscribe); }

private:
    std::function<void()> _unsubscribe;
};

// Keeps several subscriptions; releases them all at once.
class SubscriptionSet {
public:
    void Add(Subscription s) { _subs.push_back(std::move(s)); }
    void Clear() { _subs.clear(); }
    std::size_t Size() const { return _subs.size(); }

private:
    std::vector<Subscription> _subs;
};

template <typename... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    Event() : _state(std::make_shared<State>()) {}
    // Handlers go with the event, also when it is destroyed while it is being raised.
    ~Event() { _state->handlers.clear(); }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    // Adds a handler; the token removes it again.
    EventToken Subscribe(Handler handler) {
        EventToken token = ++_state->next;
        _state->handlers.push_back({token, std::make_shared<Handler>(std::move(handler))});
        return token;
    }

    // Adds a handler whose lifetime is the returned handle's.
    [[nodiscard]] Subscription Listen(Handler handler) {
        EventToken token = Subscribe(std::move(handler));
        std::weak_ptr<State> weak = _state;
        return Subscription([weak, token] {
            if (auto s = weak.lock()) Remove(*s, token);
        });
    }

    // Removes a handler; returns whether it was subscribed.
    bool Unsubscribe(EventToken token) { return Remove(*_state, token); }

    // Calls every handler subscribed when the raise began, except those removed meanwhile.
    // A handler may destroy the event itself (for example by destroying its owner): the raise
    // reads nothing of the event after a handler returns, only its own hold on the handler
    // list, and the handlers still due are not called, because a destroyed event has none.
    void Raise(Args... args) const {
        if (_state->handlers.empty()) return;
        const std::shared_ptr<State> state = _state;
        const auto snapshot = state->handlers;
        for (const auto& entry : snapshot) {
            if (!Contains(*state, entry.token)) continue;
            (*entry.handler)(args...);
        }
    }
    void operator()(Args... args) const { Raise(args...); }

    std::size_t HandlerCount() const { return _state->handlers.size(); }
    bool Empty() const { return _state->handlers.empty(); }
    void Clear() { _state->handlers.clear(); }

private:
    struct Entry {
        EventToken token;
        std::shared_ptr<Handler> handler;
    };
    struct State {
        std::vector<Entry> handlers;
        EventToken next = 0;
    };
    static bool Remove(State& s, EventToken token) {
        auto it = std::find_if(s.handlers.begin(), s.handlers.end(), [&](const Entry& e) { return e.token == token; });
        if (it == s.handlers.end()) return false;
        s.handlers.erase(it);
        return true;
    }
    static bool Contains(const State& s, EventToken token) {
        return std::any_of(s.handlers.begin(), s.handlers.end(), [&](const Entry& e) { return e.token == token; });
    }

    std::shared_ptr<State> _state;
};

}  // namespace Engine
