#include "foundation/ZorCoroutine.h"

#include <exception>

#include "engine/platform/Log.h"
#include "foundation/CoroutineWorker.h"

namespace ZorbetCoroutine {

ZorCoroutine::ZorCoroutine(Engine::Routine routine, FinishedCallback callback)
    : Callback(std::move(callback)), _routine(std::make_shared<Engine::Routine>(std::move(routine))) {}

ZorCoroutine::ZorCoroutine(std::string key, Engine::Routine routine, FinishedCallback callback)
    : Key(std::move(key)), Callback(std::move(callback)), _routine(std::make_shared<Engine::Routine>(std::move(routine))) {}

void ZorCoroutine::Start() {
    _running = true;
    std::weak_ptr<ZorCoroutine> weak = weak_from_this();
    CoroutineWorker::Instance()->Run(StepWrapper(shared_from_this()), [weak] {
        // The host let go of the wrapper before it ended (the host went, or every task was
        // stopped): the task is over all the same, as a stopped one.
        if (auto self = weak.lock()) {
            self->Stop();
            self->Finish();
        }
    });
}

void ZorCoroutine::Finish() {
    if (_finished) return;
    _finished = true;
    bool stopped = _stopped;
    if (Callback) Callback(stopped);
    Finished.Raise(*this, stopped);
}

Engine::Routine ZorCoroutine::StepWrapper(std::shared_ptr<ZorCoroutine> self) {
    // The wrapped routine takes its first step on the frame after the start.
    co_yield nullptr;
    while (self->_running) {
        if (self->_paused) {
            co_yield nullptr;
            continue;
        }
        bool more = false;
        try {
            more = self->_routine && self->_routine->MoveNext();
        } catch (const std::exception& e) {
            // A routine that throws has ended; its key is freed like that of any ended task.
            Engine::Log::Exception("Task \"" + self->Key + "\" threw: " + e.what());
        } catch (...) {
            Engine::Log::Exception("Task \"" + self->Key + "\" threw an unknown exception");
        }
        if (!more) {
            self->_running = false;
            break;
        }
        const Engine::Wait& wait = self->_routine->Current();
        if (wait.kind == Engine::Wait::Kind::NextFrame)
            co_yield nullptr;
        else
            co_yield Engine::Wait(wait);
    }
    self->Finish();
}

}  // namespace ZorbetCoroutine
