// TaskRunner: steps frame-driven tasks. A started task runs at once to its first wait, then is
// resumed by the frame loop when that wait is over:
//   next frame, seconds, real seconds, until/while and custom waits — after Update, from the next
//   frame on; fixed-update waits — after the next physics step; end-of-frame — after rendering.
// A nested routine runs to its end before its parent goes on.
// Tasks are kept in one list per kind of wait (frame, physics step, end of frame), each in start
// order, so a phase only looks at the tasks it may resume. A task whose owner has gone is
// stopped when its list is next looked at.
// A task that ends before its routine does (stopped through its handle, by StopAll, or because
// its owner went) calls its on-stopped action once, when the runner lets go of it: never from
// inside TaskHandle::Stop, and never while a list is half walked. So whoever keeps state about a
// task (a keyed registry, a busy flag) learns that it is over.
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

    using StoppedAction = std::function<void()>;

    // Starts `routine`; with an owner the task ends when the owner is destroyed or its object
    // becomes inactive. `onStopped` runs once if the task ends without its routine ending.
    TaskHandle Start(Routine routine, const Component* owner = nullptr, StoppedAction onStopped = {});
    // Stops every task; the on-stopped actions run before this returns (unless it is called from
    // inside a task, then when the lists are next tidied).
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
    enum List { FrameList = 0, FixedList = 1, EndOfFrameList = 2, ListCount = 3 };
    static List ListOf(const Task& t);
    // Puts a live task into the list of its wait, keeping start order.
    void File(std::shared_ptr<Task> t);
    template <typename Pred>
    void ResumeWhere(List list, Pred&& ready);
    // Stops the tasks of `list` whose owner has gone, without resuming any.
    void SweepOwners(List list);
    // Takes the on-stopped action of a task the runner lets go of.
    static void Collect(Task& t, std::vector<StoppedAction>& into);
    static void RunAll(std::vector<StoppedAction>& actions);
    std::vector<std::shared_ptr<Task>> _lists[ListCount];
    std::vector<std::shared_ptr<Task>> _incoming;  // started while a list is being walked
    bool _iterating = false;
    bool _stopAllPending = false;  // StopAll was called from inside a walk
    long _nextSerial = 0;
};

}  // namespace Engine
