// Clocks: the source of real time for the frame loop. The game uses the system clock; tests use
// a manual clock that advances exactly as told.
#pragma once

#include <chrono>

namespace Engine {

class IClock {
public:
    virtual ~IClock() = default;
    // Seconds of real time since some fixed origin.
    virtual double Now() const = 0;
};

class SystemClock final : public IClock {
public:
    SystemClock() : _origin(std::chrono::steady_clock::now()) {}
    double Now() const override {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - _origin).count();
    }

private:
    std::chrono::steady_clock::time_point _origin;
};

class ManualClock final : public IClock {
public:
    double Now() const override { return _now; }
    void Advance(double seconds) { _now += seconds; }
    void Set(double now) { _now = now; }

private:
    double _now = 0;
};

}  // namespace Engine
