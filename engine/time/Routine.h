// Frame-driven tasks: C++20 coroutines that yield wait instructions.
//
//   Engine::Routine Blink(Light& l) {
//       while (true) {
//           l.Toggle();
//           co_yield Engine::WaitForSeconds(0.5f);   // scaled time
//           co_yield nullptr;                         // next frame
//       }
//   }
//
// A Routine is also a plain enumerator (MoveNext/Current), so a scheduler may step one routine
// from inside another and pass its wait instructions on.
#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace Engine {

class Routine;

// A wait whose end is decided by the waiter (for example an HTTP request, or a timeout).
class CustomYieldInstruction {
public:
    virtual ~CustomYieldInstruction() = default;
    virtual bool KeepWaiting() = 0;
};

struct Wait {
    enum class Kind { NextFrame, Seconds, SecondsRealtime, Until, While, EndOfFrame, FixedUpdate, Custom, Nested };
    Kind kind = Kind::NextFrame;
    double seconds = 0;
    std::function<bool()> predicate;
    std::shared_ptr<CustomYieldInstruction> custom;
    std::shared_ptr<Routine> nested;
};

inline Wait NextFrame() { return {}; }
inline Wait WaitForSeconds(double seconds) { return {Wait::Kind::Seconds, seconds, {}, {}, {}}; }
inline Wait WaitForSecondsRealtime(double seconds) { return {Wait::Kind::SecondsRealtime, seconds, {}, {}, {}}; }
inline Wait WaitUntil(std::function<bool()> p) { return {Wait::Kind::Until, 0, std::move(p), {}, {}}; }
inline Wait WaitWhile(std::function<bool()> p) { return {Wait::Kind::While, 0, std::move(p), {}, {}}; }
inline Wait WaitForEndOfFrame() { return {Wait::Kind::EndOfFrame, 0, {}, {}, {}}; }
inline Wait WaitForFixedUpdate() { return {Wait::Kind::FixedUpdate, 0, {}, {}, {}}; }
inline Wait WaitCustom(std::shared_ptr<CustomYieldInstruction> c) { return {Wait::Kind::Custom, 0, {}, std::move(c), {}}; }

class Routine {
public:
    struct promise_type {
        Wait current;
        std::exception_ptr error;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(std::nullptr_t) {
            current = Wait{};
            return {};
        }
        std::suspend_always yield_value(Wait w) {
            current = std::move(w);
            return {};
        }
        std::suspend_always yield_value(Routine&& nested);
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : _h(h) {}
    Routine(Routine&& o) noexcept : _h(std::exchange(o._h, nullptr)), _kind(std::move(o._kind)) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (_h) _h.destroy();
            _h = std::exchange(o._h, nullptr);
            _kind = std::move(o._kind);
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (_h) _h.destroy();
    }

    bool Valid() const { return static_cast<bool>(_h); }
    bool Done() const { return !_h || _h.done(); }
    // Runs the routine to its next wait; false when it has ended. Rethrows what it threw.
    bool MoveNext() {
        if (Done()) return false;
        _h.resume();
        if (_h.promise().error) {
            auto e = std::exchange(_h.promise().error, nullptr);
            std::rethrow_exception(e);
        }
        return !_h.done();
    }
    // The wait handed back by the last MoveNext.
    const Wait& Current() const { return _h.promise().current; }

    // The routine kind: its owner class and routine name, for keyed schedulers.
    const std::string& Kind() const { return _kind; }
    Routine&& WithKind(std::string kind) && {
        _kind = std::move(kind);
        return std::move(*this);
    }
    void SetKind(std::string kind) { _kind = std::move(kind); }

private:
    Handle _h;
    std::string _kind;
};

inline std::suspend_always Routine::promise_type::yield_value(Routine&& nested) {
    current = Wait{Wait::Kind::Nested, 0, {}, {}, std::make_shared<Routine>(std::move(nested))};
    return {};
}

inline Wait Nested(Routine r) { return {Wait::Kind::Nested, 0, {}, {}, std::make_shared<Routine>(std::move(r))}; }

}  // namespace Engine
