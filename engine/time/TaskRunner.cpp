#include "engine/time/TaskRunner.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Component.h"
#include "engine/core/SceneObject.h"
#include "engine/time/Time.h"

namespace Engine {

namespace {
long g_fixedSerial = 0;
std::function<void(const std::string&)>& ErrorHandler() {
    static std::function<void(const std::string&)> h = [](const std::string& msg) {
        std::fprintf(stderr, "[Task] exception: %s\n", msg.c_str());
    };
    return h;
}
}  // namespace

struct TaskHandle::Task {
    std::vector<std::shared_ptr<Routine>> stack;
    Wait wait;
    long installedFrame = 0;
    long installedFixed = 0;
    double target = 0;
    bool stopped = false;
    bool finished = false;
    bool hasOwner = false;
    const Component* owner = nullptr;
    std::weak_ptr<void> ownerToken;

    bool Dead() const { return stopped || finished; }
    bool OwnerGone() const {
        if (!hasOwner) return false;
        if (ownerToken.expired()) return true;
        return !owner->GetSceneObject().ActiveInHierarchy();
    }
};

bool TaskHandle::Running() const {
    auto t = _task.lock();
    return t && !t->Dead();
}

void TaskHandle::Stop() {
    if (auto t = _task.lock()) t->stopped = true;
}

TaskRunner::TaskRunner() = default;
TaskRunner::~TaskRunner() = default;

void TaskRunner::SetErrorHandler(std::function<void(const std::string&)> handler) {
    ErrorHandler() = std::move(handler);
}

TaskHandle TaskRunner::Start(Routine routine, const Component* owner) {
    auto t = std::make_shared<Task>();
    if (owner) {
        t->hasOwner = true;
        t->owner = owner;
        t->ownerToken = owner->LifeToken();
    }
    t->stack.push_back(std::make_shared<Routine>(std::move(routine)));
    TaskHandle handle(t);
    Advance(*t);
    if (!t->Dead()) (_iterating ? _incoming : _tasks).push_back(t);
    return handle;
}

void TaskRunner::StopAll() {
    for (auto& t : _tasks) t->stopped = true;
    for (auto& t : _incoming) t->stopped = true;
    if (!_iterating) {
        _tasks.clear();
        _incoming.clear();
    }
}

std::size_t TaskRunner::Count() const {
    std::size_t n = 0;
    for (auto& t : _tasks) n += t->Dead() ? 0 : 1;
    for (auto& t : _incoming) n += t->Dead() ? 0 : 1;
    return n;
}

void TaskRunner::Advance(Task& t) {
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
            t.finished = true;
            return;
        } catch (...) {
            ErrorHandler()("unknown exception");
            t.finished = true;
            return;
        }
        if (t.stopped) return;
        if (!more) {
            t.stack.pop_back();
            if (t.stack.empty()) t.finished = true;
            continue;  // the parent goes on at once
        }
        const Wait& w = top->Current();
        if (w.kind == Wait::Kind::Nested) {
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
    if (w.kind == Wait::Kind::Seconds) t.target = Time::ScaledTime() + w.seconds;
    if (w.kind == Wait::Kind::SecondsRealtime) t.target = Time::RealtimeSinceStartup() + w.seconds;
}

template <typename Pred>
void TaskRunner::ResumeWhere(Pred&& ready) {
    _iterating = true;
    std::size_t n = _tasks.size();
    for (std::size_t i = 0; i < n; ++i) {
        Task& t = *_tasks[i];
        if (t.Dead()) continue;
        if (t.OwnerGone()) {
            t.stopped = true;
            continue;
        }
        if (ready(t)) Advance(t);
    }
    _iterating = false;
    _tasks.erase(std::remove_if(_tasks.begin(), _tasks.end(), [](auto& t) { return t->Dead(); }), _tasks.end());
    if (!_incoming.empty()) {
        for (auto& t : _incoming)
            if (!t->Dead()) _tasks.push_back(std::move(t));
        _incoming.clear();
    }
}

void TaskRunner::ResumeFrame() {
    long frame = Time::FrameCount();
    ResumeWhere([frame](Task& t) {
        if (t.installedFrame >= frame) return false;
        switch (t.wait.kind) {
            case Wait::Kind::NextFrame: return true;
            case Wait::Kind::Seconds: return Time::ScaledTime() >= t.target;
            case Wait::Kind::SecondsRealtime: return Time::RealtimeSinceStartup() >= t.target;
            case Wait::Kind::Until: return !t.wait.predicate || t.wait.predicate();
            case Wait::Kind::While: return !t.wait.predicate || !t.wait.predicate();
            case Wait::Kind::Custom: return !t.wait.custom || !t.wait.custom->KeepWaiting();
            default: return false;
        }
    });
}

void TaskRunner::ResumeAfterFixedStep() {
    long serial = g_fixedSerial++;
    ResumeWhere([serial](Task& t) { return t.wait.kind == Wait::Kind::FixedUpdate && t.installedFixed <= serial; });
}

void TaskRunner::ResumeEndOfFrame() {
    ResumeWhere([](Task& t) { return t.wait.kind == Wait::Kind::EndOfFrame; });
}

}  // namespace Engine
