// TaskRunner: steps frame-driven tasks. A started task runs at once to its first wait, then is
// resumed by the frame loop when that wait is over:
//   next frame, seconds, real seconds, until/while and custom waits — after Update, from the next
//   frame on; fixed-update waits — after the next physics step; end-of-frame — after rendering.
// A nested routine runs to its end before its parent goes on.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/time/Routine.h"

namespace Engine {

class Component;

class TaskHandle {
public:
    TaskHandle() = default;
    bool Running() const;
    void Stop();
    bool operator==(const TaskHandle& o) const { return _task.lock() == o._task.lock(); }

private:
    friend class TaskRunner;
    struct Task;
    explicit TaskHandle(std::weak_ptr<Task> t) : _task(std::move(t)) {}
    std::weak_ptr<Task> _task;
};

class TaskRunner {
public:
    TaskRunner();
    ~TaskRunner();

    // Starts `routine`; with an owner the task ends when the owner is destroyed or its object
    // becomes inactive.
    TaskHandle Start(Routine routine, const Component* owner = nullptr);
    void StopAll();
    std::size_t Count() const;

    // Called by the frame loop.
    void ResumeFrame();
    void ResumeAfterFixedStep();
    void ResumeEndOfFrame();

    // What happens to an exception thrown by a routine (the task ends). Default: stderr.
    static void SetErrorHandler(std::function<void(const std::string&)> handler);

private:
    using Task = TaskHandle::Task;
    void Advance(Task& t);
    void Install(Task& t, const Wait& w);
    template <typename Pred>
    void ResumeWhere(Pred&& ready);
    std::vector<std::shared_ptr<Task>> _tasks;
    std::vector<std::shared_ptr<Task>> _incoming;
    bool _iterating = false;
};

}  // namespace Engine
