/*
 * Keeps a mutex-guarded queue of actions that any thread may fill and the main thread empties.
 * Post appends under the lock; Drain, run by the attached loop's PreUpdate system, takes the whole
 * queue and runs it with the lock released. The loop pointer and subscription are not covered by
 * the mutex, so attaching belongs to the main thread.
 */
#include "engine/platform/MainThread.h"

#include <deque>
#include <exception>
#include <string>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/platform/Log.h"
#include "engine/time/FrameLoop.h"

namespace Engine {

namespace {

struct State {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    FrameLoop* loop = nullptr;
    Subscription system;
};

// Never destroyed: the HTTP worker may still post while static objects are torn down.
State& S() {
    static State* s = new State;
    return *s;
}

}  // namespace

void MainThread::Post(std::function<void()> action) {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.queue.push_back(std::move(action));
}

std::size_t MainThread::Drain() {
    State& s = S();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Swapping leaves an empty queue behind, so an action may call Post without deadlock and
        // what it posts waits for the next Drain.
        batch.swap(s.queue);
    }
    for (auto& action : batch) {
        // One failing action must not lose the ones queued after it.
        try {
            action();
        } catch (const std::exception& e) {
            Log::Exception(std::string("main-thread action failed: ") + e.what());
        } catch (...) {
            Log::Exception("main-thread action failed with an unknown exception");
        }
    }
    return batch.size();
}

void MainThread::AttachTo(FrameLoop& loop) {
    State& s = S();
    if (s.loop == &loop) return;
    s.loop = &loop;
    s.system = loop.AddSystem(FramePhase::PreUpdate, [] { Drain(); });
}

void MainThread::EnsureAttached() {
    if (S().loop == nullptr) AttachTo(FrameLoop::Main());
}

std::size_t MainThread::Pending() {
    State& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.queue.size();
}

}  // namespace Engine
