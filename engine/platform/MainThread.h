// MainThread: hands work from other threads (the HTTP worker) and asynchronous platform answers
// to the main thread. Queued actions run in the frame loop's PreUpdate phase, in the order they
// were posted.
#pragma once

#include <cstddef>
#include <functional>

namespace Engine {

class FrameLoop;

class MainThread {
public:
    // Queues `action` for the main thread. Safe from any thread.
    static void Post(std::function<void()> action);

    // Runs every action queued so far (and those they queue for themselves only on the next
    // call). Returns how many ran. Called by the frame loop; main thread only.
    static std::size_t Drain();

    // Hooks Drain into `loop`'s PreUpdate phase. Main thread only; the HTTP client and the
    // platform services call it with FrameLoop::Main() when first used. Attaching again to the
    // same loop does nothing; another loop replaces the first.
    static void AttachTo(FrameLoop& loop);
    static void EnsureAttached();

    static std::size_t Pending();
};

}  // namespace Engine
