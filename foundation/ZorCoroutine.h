// ZorCoroutine: one task registered with the keyed scheduler. It wraps a routine in a step
// wrapper that the host runs: the wrapper waits one frame first, then steps the routine once per
// resume and hands its waits to the host, holds while paused, and when the routine ends or the
// task is stopped calls Callback(stopped) and raises Finished(task, stopped). A stopped routine is
// never stepped again. When the host drops the wrapper before it ends (the host object went, or
// every task was stopped), the task finishes as stopped at that moment: Callback(true), then
// Finished(task, true), once.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "engine/time/TaskRunner.h"

namespace ZorbetCoroutine {

class ZorCoroutine : public std::enable_shared_from_this<ZorCoroutine> {
public:
    using FinishedCallback = std::function<void(bool isStopped)>;

    explicit ZorCoroutine(Engine::Routine routine, FinishedCallback callback = {});
    ZorCoroutine(std::string key, Engine::Routine routine, FinishedCallback callback = {});

    std::string Key;
    FinishedCallback Callback;
    Engine::Event<ZorCoroutine&, bool> Finished;

    bool Running() const { return _running; }
    bool Paused() const { return _paused; }
    bool Stopped() const { return _stopped; }

    // Sets the running flag and hands the step wrapper to the host. The object must be owned by
    // a shared_ptr.
    void Start();
    void Stop() {
        _running = false;
        _stopped = true;
    }
    void Pause() { _paused = true; }
    void Resume() { _paused = false; }

private:
    static Engine::Routine StepWrapper(std::shared_ptr<ZorCoroutine> self);
    // Calls Callback and raises Finished, the first time only.
    void Finish();

    std::shared_ptr<Engine::Routine> _routine;
    bool _running = false;
    bool _paused = false;
    bool _stopped = false;
    bool _finished = false;
};

}  // namespace ZorbetCoroutine
