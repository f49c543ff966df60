/*
 * Steps coroutines on behalf of the frame loop. Start runs a task to its first wait through
 * Advance, Install notes when that wait began, and File puts the task in the list for its kind of
 * wait. The Resume methods walk a list through ResumeWhere, which advances the tasks whose wait is
 * over and refiles those whose kind of wait changed. Stopping only sets a flag; dead tasks are
 * dropped after the walk, and their on-stopped actions run last, once the lists are whole again.
 */
#include "engine/time/TaskRunner.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {
// Counts the resumes after physics steps, for all runners together; Install stamps it on each
// wait.
long g_fixedSerial = 0;
std::function<void(const std::string&)>& ErrorHandler() {
    static std::function<void(const std::string&)> h = [](const std::string& msg) {
        std::fprintf(stderr, "[Task] exception: %s\n", msg.c_str());
    };
    return h;
}
}  // namespace

// The top of the stack is the routine being stepped, with the parents waiting on it below. The
// runner owns the task and a TaskHandle only observes it, so a handle reads as not running once
// the task is dropped.
struct TaskHandle::Task {
    std::vector<std::shared_ptr<Routine>> stack;
    Wait wait;
    long installedFrame = 0;
    long installedFixed = 0;
    long serial = 0;  // start order
    double target = 0;
    bool stopped = false;
    bool finished = false;
    bool hasOwner = false;
    const Component* owner = nullptr;
    std::weak_ptr<void> ownerToken;
    TaskRunner::StoppedAction onStopped;

    bool Dead() const { return stopped || finished; }
    bool OwnerGone() const {
        if (!hasOwner) return false;
        // The token must be tested first: owner is a raw pointer and may be followed only while
        // the token lives.
        if (ownerToken.expired()) return true;
        return !owner->GetSceneObject().ActiveInHierarchy();
    }
};

bool TaskHandle::Running() const {
    auto t = _task.lock();
    return t && !t->Dead();
}

void TaskHandle::Stop() {
    // Only a flag, because the task may be stopping itself and its coroutine frame is then still
    // executing.
    if (auto t = _task.lock()) t->stopped = true;
}

TaskRunner::TaskRunner() = default;
TaskRunner::~TaskRunner() = default;

void TaskRunner::SetErrorHandler(std::function<void(const std::string&)> handler) {
    ErrorHandler() = std::move(handler);
}

TaskHandle TaskRunner::Start(Routine routine, const Component* owner, StoppedAction onStopped) {
    auto t = std::make_shared<Task>();
    t->onStopped = std::move(onStopped);
    if (owner) {
        t->hasOwner = true;
        t->owner = owner;
        t->ownerToken = owner->LifeToken();
    }
    t->serial = _nextSerial++;
    t->stack.push_back(std::make_shared<Routine>(std::move(routine)));
    TaskHandle handle(t);
    Advance(*t);
    if (!t->Dead()) {
        // Filing now could insert into the list being walked and shift its entries under the
        // index, so the task waits in _incoming until the walk ends.
        if (_iterating) _incoming.push_back(t);
        else File(t);
    } else {
        std::vector<StoppedAction> stopped;
        Collect(*t, stopped);
        RunAll(stopped);
    }
    return handle;
}

void TaskRunner::Collect(Task& t, std::vector<StoppedAction>& into) {
    // A task that finished drops its action even if it was also stopped. Moving the action out and
    // clearing it means a second Collect finds nothing to run.
    if (t.stopped && !t.finished && t.onStopped) into.push_back(std::move(t.onStopped));
    t.onStopped = nullptr;
}

void TaskRunner::RunAll(std::vector<StoppedAction>& actions) {
    for (auto& a : actions) {
        // Caught one by one, so an action that throws does not keep the rest from running.
        try {
            a();
        } catch (const std::exception& e) {
            ErrorHandler()(e.what());
        } catch (...) {
            ErrorHandler()("unknown exception");
        }
    }
    actions.clear();
}

void TaskRunner::StopAll() {
    for (auto& list : _lists)
        for (auto& t : list) t->stopped = true;
    for (auto& t : _incoming) t->stopped = true;
    if (_iterating) {
        _stopAllPending = true;  // the walk in progress tidies up
        return;
    }
    // Everything is moved out before any action runs, so an action may start new tasks without
    // disturbing this cleanup.
    std::vector<std::shared_ptr<Task>> gone;
    for (auto& list : _lists) {
        for (auto& t : list) gone.push_back(std::move(t));
        list.clear();
    }
    for (auto& t : _incoming) gone.push_back(std::move(t));
    _incoming.clear();
    // In start order, so owners hear of their tasks as they started them.
    std::sort(gone.begin(), gone.end(), [](const auto& a, const auto& b) { return a->serial < b->serial; });
    std::vector<StoppedAction> stopped;
    for (auto& t : gone) Collect(*t, stopped);
    // Lets go of the tasks first, so the locals of their routines are normally destroyed before
    // the owners are told.
    gone.clear();
    RunAll(stopped);
}

std::size_t TaskRunner::Count() const {
    std::size_t n = 0;
    for (auto& list : _lists)
        for (auto& t : list) n += t->Dead() ? 0 : 1;
    for (auto& t : _incoming) n += t->Dead() ? 0 : 1;
    return n;
}

TaskRunner::List TaskRunner::ListOf(const Task& t) {
    switch (t.wait.kind) {
        case Wait::Kind::FixedUpdate: return FixedList;
        case Wait::Kind::EndOfFrame: return EndOfFrameList;
        default: return FrameList;
    }
}

void TaskRunner::File(std::shared_ptr<Task> t) {
    auto& list = _lists[ListOf(*t)];
    // A task started last goes straight to the end. Otherwise its place is searched for: serial 4
    // joining 2, 3, 7 lands before 7.
    if (list.empty() || list.back()->serial < t->serial) {
        list.push_back(std::move(t));
        return;
    }
    auto at = std::upper_bound(list.begin(), list.end(), t->serial,
                               [](long serial, const std::shared_ptr<Task>& o) { return serial < o->serial; });
    list.insert(at, std::move(t));
}

void TaskRunner::Advance(Task& t) {
    // Loops until a wait is installed or the task is dead. A nested routine is pushed and stepped
    // at once, and when it ends its parent resumes in the same call, so nesting costs no extra
    // frame.
    while (!t.Dead()) {
        if (t.stack.empty()) {
            t.finished = true;
            return;
        }
        std::shared_ptr<Routine> top = t.stack.back();
        bool more = false;
        try {
            more = top->MoveNext();
        } catch (const std::exception& e) {
            ErrorHandler()(e.what());
            // An exception ends the whole task, waiting parents included. It counts as finished,
            // so Collect drops the on-stopped action.
            t.finished = true;
            return;
        } catch (...) {
            ErrorHandler()("unknown exception");
            t.finished = true;
            return;
        }
        // The routine may have stopped its own task while it ran; its new wait is then ignored.
        if (t.stopped) return;
        if (!more) {
            t.stack.pop_back();
            if (t.stack.empty()) t.finished = true;
            continue;  // the parent goes on at once
        }
        const Wait& w = top->Current();
        if (w.kind == Wait::Kind::Nested) {
            // An empty nested routine is skipped and the parent goes on.
            if (w.nested && w.nested->Valid()) t.stack.push_back(w.nested);
            continue;
        }
        Install(t, w);
        return;
    }
}

void TaskRunner::Install(Task& t, const Wait& w) {
    t.wait = w;
    t.installedFrame = Time::FrameCount();
    t.installedFixed = g_fixedSerial;
    // The target is an absolute time: a 0.5 s wait installed at 10.0 is due at 10.5. Measured in
    // scaled time, it stretches when the time scale drops and stands still at zero.
    if (w.kind == Wait::Kind::Seconds) t.target = Time::ScaledTime() + w.seconds;
    if (w.kind == Wait::Kind::SecondsRealtime) t.target = Time::RealtimeSinceStartup() + w.seconds;
}

template <typename Pred>
void TaskRunner::ResumeWhere(List which, Pred&& ready) {
    auto& list = _lists[which];
    _iterating = true;
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Task& t = *list[i];
        // A task resumed earlier in this walk may have stopped this one.
        if (t.Dead()) continue;
        if (t.OwnerGone()) {
            t.stopped = true;
            continue;
        }
        if (ready(t)) Advance(t);
    }
    _iterating = false;
    // Drop the ended tasks; those now waiting for another kind of wait go to its list.
    std::vector<std::shared_ptr<Task>> moved;
    std::vector<StoppedAction> stopped;
    std::size_t kept = 0;
    for (auto& t : list) {
        if (t->Dead()) {
            Collect(*t, stopped);
            continue;
        }
        if (ListOf(*t) != which) {
            moved.push_back(std::move(t));
            continue;
        }
        // Closes the gaps in place and keeps start order. With nothing dropped yet an entry is
        // moved onto itself, which shared_ptr allows.
        list[kept++] = std::move(t);
    }
    list.resize(kept);
    for (auto& t : moved) File(std::move(t));
    if (!_incoming.empty()) {
        std::vector<std::shared_ptr<Task>> incoming;
        incoming.swap(_incoming);
        for (auto& t : incoming) {
            if (!t->Dead()) File(std::move(t));
            else Collect(*t, stopped);
        }
    }
    // Tasks stopped by StopAll from inside this walk, in the other lists.
    if (_stopAllPending) {
        _stopAllPending = false;
        for (auto& other : _lists) {
            for (auto& t : other)
                if (t->Dead()) Collect(*t, stopped);
            other.erase(std::remove_if(other.begin(), other.end(), [](auto& t) { return t->Dead(); }), other.end());
        }
    }
    // Last on purpose: the lists are settled and _iterating is false, so an action may call Start
    // or StopAll.
    RunAll(stopped);
}

void TaskRunner::SweepOwners(List which) {
    auto& list = _lists[which];
    std::vector<StoppedAction> stopped;
    for (auto& t : list) {
        if (!t->Dead() && t->OwnerGone()) t->stopped = true;
        if (t->Dead()) Collect(*t, stopped);
    }
    list.erase(std::remove_if(list.begin(), list.end(), [](auto& t) { return t->Dead(); }), list.end());
    RunAll(stopped);
}

void TaskRunner::ResumeFrame() {
    long frame = Time::FrameCount();
    ResumeWhere(FrameList, [frame](Task& t) {
        // A wait installed in this frame is not due before the next, so even a wait of zero
        // seconds lasts one frame.
        if (t.installedFrame >= frame) return false;
        switch (t.wait.kind) {
            case Wait::Kind::NextFrame: return true;
            case Wait::Kind::Seconds: return Time::ScaledTime() >= t.target;
            case Wait::Kind::SecondsRealtime: return Time::RealtimeSinceStartup() >= t.target;
            // A missing predicate counts as a wait that is over, here and for While, so the task
            // cannot hang on it.
            case Wait::Kind::Until: return !t.wait.predicate || t.wait.predicate();
            case Wait::Kind::While: return !t.wait.predicate || !t.wait.predicate();
            case Wait::Kind::Custom: return !t.wait.custom || !t.wait.custom->KeepWaiting();
            default: return false;
        }
    });
    // Physics-step waiters are not looked at while time stands still; their owners are, once a frame.
    SweepOwners(FixedList);
}

void TaskRunner::ResumeAfterFixedStep() {
    // Takes the count before raising it. A wait stamped 5 is due when serial is 5; a task that
    // waits again during this walk is stamped 6 and is left for the next step.
    long serial = g_fixedSerial++;
    ResumeWhere(FixedList, [serial](Task& t) { return t.installedFixed <= serial; });
}

void TaskRunner::ResumeEndOfFrame() {
    // No frame check: a wait begun earlier in this frame ends in it. The walk visits each task
    // once, so one that waits again resumes next frame.
    ResumeWhere(EndOfFrameList, [](Task&) { return true; });
}

}  // namespace Engine
