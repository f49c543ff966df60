/*
 * Keeps a map from string key to task and moves tasks in and out of it. The StartCoroutine
 * overloads settle on a key, KeyedStart refuses the start or stops the previous holder, and
 * RegisterAndStart starts the task, stores it and raises the started event. A task leaves through
 * StopByKey, or through OnTaskFinished when it ends by itself or its host drops it. The DoAfter
 * functions wrap an action in a small waiting routine, which takes the same keyed path when a key
 * is given.
 */
#include "foundation/CoroutineController.h"

#include "engine/core/World.h"
#include "engine/time/Time.h"
#include "foundation/CoroutineWorker.h"

namespace ZorbetCoroutine {

using ZorbetLog::DebugLevels;

namespace {

// All the scheduler's state, shared by its static methods through S(). The flag in `finished` is
// true for a stopped task and false for one that ran to its end.
struct ControllerState {
    std::map<std::string, std::shared_ptr<ZorCoroutine>> coroutines;
    Engine::Event<ZorCoroutine&> started;
    Engine::Event<ZorCoroutine&, bool> finished;
    ZorbetLog::ZorLog log{"CoroutineController", DebugLevels::Warning};
    ControllerState() {
        // A world reset destroys the host and with it every task: forget them.
        Engine::World::Resetting().Subscribe([this] { coroutines.clear(); });
    }
};

ControllerState& S() {
    // Built on first use, so the subscription to the world reset is made once, and the `this` it
    // captures stays valid until the program's static objects are destroyed.
    static ControllerState state;
    return state;
}

// The parameters are taken by value because they must live in the coroutine's frame until the wait
// is over; a reference could dangle by then.
Engine::Routine WaitThenRoutine(double time, bool ignoreTimeScale, CoroutineController::Action action) {
    if (ignoreTimeScale)
        co_yield Engine::WaitForSecondsRealtime(time);
    else
        co_yield Engine::WaitForSeconds(time);
    // The action must be set: calling an empty std::function throws, and only ConditionRoutine
    // tests for one.
    action();
}

Engine::Routine ConditionRoutine(CoroutineController::Predicate predicate, CoroutineController::Action action) {
    co_yield Engine::WaitUntil(std::move(predicate));
    if (action) action();
}

}  // namespace

Engine::Event<ZorCoroutine&>& CoroutineController::CoroutineStarted() { return S().started; }
Engine::Event<ZorCoroutine&, bool>& CoroutineController::CoroutineFinished() { return S().finished; }
const std::map<std::string, std::shared_ptr<ZorCoroutine>>& CoroutineController::Coroutines() { return S().coroutines; }
const ZorbetLog::ZorLog& CoroutineController::Log() { return S().log; }

std::shared_ptr<ZorCoroutine> CoroutineController::StartCoroutine(Engine::Routine routine, bool overrideIfExists,
                                                                  OnFinished onFinished) {
    // The kind has to be read before the next line moves the routine away.
    std::string key = routine.Kind();
    return KeyedStart(std::move(routine), key, overrideIfExists, std::move(onFinished));
}

std::shared_ptr<ZorCoroutine> CoroutineController::StartCoroutine(Engine::Routine routine, const std::string& key,
                                                                  bool overrideIfExists, OnFinished onFinished) {
    return KeyedStart(std::move(routine), key, overrideIfExists, std::move(onFinished));
}

// Without this overload a string literal would convert to bool and select the overload whose
// second parameter is overrideIfExists. A null key falls back to the routine's kind, while an
// empty string is used as the key as it stands.
std::shared_ptr<ZorCoroutine> CoroutineController::StartCoroutine(Engine::Routine routine, const char* key,
                                                                  bool overrideIfExists, OnFinished onFinished) {
    std::string k = key ? std::string(key) : routine.Kind();
    return KeyedStart(std::move(routine), k, overrideIfExists, std::move(onFinished));
}

std::shared_ptr<ZorCoroutine> CoroutineController::KeyedStart(Engine::Routine routine, const std::string& key,
                                                              bool overrideIfExists, OnFinished onFinished) {
    // On refusal the routine is destroyed without being started and onFinished is never called;
    // the null result and the logged error are the only signs.
    if (S().coroutines.count(key)) {
        if (!overrideIfExists) {
            S().log.Error("Coroutine ALREADY exists! Key: " + key + "\n" +
                          "Hint: You can override it or if you want multiple instances then give this coroutine a key!");
            return nullptr;
        }
        S().log.Info("Coroutine already exists! It will be OVERRIDEN! Key: " + key);
        // Stopping first frees the key and raises the finished event for the old task, so
        // listeners hear of its end before the started event of its replacement.
        StopByKey(key);
    }
    return RegisterAndStart(std::move(routine), key, std::move(onFinished));
}

std::shared_ptr<ZorCoroutine> CoroutineController::RegisterAndStart(Engine::Routine routine, const std::string& key,
                                                                    OnFinished onFinished) {
    S().log.Debug("Coroutine will be started. Key: " + key);
    auto task = std::make_shared<ZorCoroutine>(key, std::move(routine), std::move(onFinished));
    // The handler needs its own token to unsubscribe, but the token exists only once Subscribe has
    // returned. The shared box is filled at that point and read when the event fires.
    auto token = std::make_shared<Engine::EventToken>(0);
    *token = task->Finished.Subscribe(
        [token](ZorCoroutine& t, bool isStopped) { OnTaskFinished(t, isStopped, *token); });
    task->Start();
    S().coroutines[key] = task;
    // Raised after the task is stored, so a listener can find it by key. The local pointer keeps
    // the task alive even if a listener stops it.
    S().started.Raise(*task);
    return task;
}

void CoroutineController::StopCoroutine(const Engine::Routine& routine) {
    if (!routine.Valid()) return;
    StopByKey(routine.Kind());
}

void CoroutineController::StopCoroutine(const std::string& key) { StopByKey(key); }

void CoroutineController::StopByKey(const std::string& key) {
    auto it = S().coroutines.find(key);
    if (it == S().coroutines.end()) {
        S().log.Error("Coroutine does NOT exist! Key: " + key);
        return;
    }
    // This copy keeps the task alive after the erase, for the event below and for `key`, which may
    // refer to the task's own Key.
    std::shared_ptr<ZorCoroutine> task = it->second;
    task->Stop();
    S().coroutines.erase(it);
    S().finished.Raise(*task, true);
    S().log.Debug("Coroutine is STOPPED! Key: " + key);
}

void CoroutineController::OnTaskFinished(ZorCoroutine& task, bool isStopped, Engine::EventToken token) {
    // A task finishes once, so its handler is removed first, whichever branch follows.
    task.Finished.Unsubscribe(token);
    // The key alone does not identify the task. If A runs under "hint" and B overrides it, the
    // entry for "hint" is B when A's finish arrives; both branches therefore compare pointers too,
    // so that A cannot remove B.
    auto it = S().coroutines.find(task.Key);
    if (isStopped) {
        // A stop by key has already freed the key and raised the event. A task the host dropped
        // (its host went, or every task was stopped) is still registered: free its key now, or
        // every later start under it would be refused and IsCoroutineRunning would answer true for good.
        if (it != S().coroutines.end() && it->second.get() == &task) {
            // The map may hold the last owning pointer, and `task` is only a reference, so it must
            // be kept alive until the event has been raised.
            std::shared_ptr<ZorCoroutine> keep = it->second;
            S().coroutines.erase(it);
            S().finished.Raise(task, true);
        }
        return;
    }
    if (it == S().coroutines.end() || it->second.get() != &task) {
        S().log.Error("Coroutine does NOT exist! Key: " + task.Key);
        return;
    }
    std::shared_ptr<ZorCoroutine> keep = it->second;
    S().coroutines.erase(it);
    S().finished.Raise(task, false);
}

bool CoroutineController::IsCoroutineRunning(const Engine::Routine& routine) {
    // An invalid routine is looked up under the empty key, which is also the default key of a
    // routine without a kind, so the answer can be true if such a task is running.
    return IsCoroutineRunning(routine.Valid() ? routine.Kind() : std::string());
}

bool CoroutineController::IsCoroutineRunning(const std::string& key) {
    auto it = S().coroutines.find(key);
    // Being registered is not enough: the task must also report that it is running.
    return it != S().coroutines.end() && it->second->Running();
}

void CoroutineController::DoAfterCondition(Predicate predicate, Action actionToInvoke, Key key) {
    Engine::Routine routine = RoutineKind(ConditionRoutine(std::move(predicate), std::move(actionToInvoke)),
                                          "CoroutineController", "DoAfterConditionRoutine");
    // A key that is still taken is replaced rather than left with two tasks under one name.
    StartAction(std::move(routine), key, true);
}

void CoroutineController::DoAfterFixedUpdate(Action actionToInvoke, Key key, bool ignoreTimeScale) {
    double step = Engine::Time::FixedDeltaTime();
    Engine::Routine routine = RoutineKind(WaitThenRoutine(step, ignoreTimeScale, std::move(actionToInvoke)),
                                          "CoroutineController", "DoAfterFixedUpdateRoutine");
    // With a key, a repeated call before the wait ends replaces the pending task, so the earlier
    // action does not run and the wait begins again.
    StartAction(std::move(routine), key, true);
}

void CoroutineController::DoAfterGivenTime(float time, Action actionToInvoke, Key key, bool overrideIfExists,
                                           bool ignoreTimeScale) {
    Engine::Routine routine = RoutineKind(WaitThenRoutine(time, ignoreTimeScale, std::move(actionToInvoke)),
                                          "CoroutineController", "DoAfterGivenTimeRoutine");
    StartAction(std::move(routine), key, overrideIfExists);
}

void CoroutineController::StartAction(Engine::Routine routine, const Key& key, bool overrideIfExists) {
    if (!key) {
        // Keyless tasks bypass the registry altogether: no started or finished event is raised for
        // them, and the handle is discarded.
        CoroutineWorker::Instance()->Run(std::move(routine));
        return;
    }
    // The result is ignored, so a caller whose key was refused learns of it only from the error
    // log.
    KeyedStart(std::move(routine), *key, overrideIfExists, {});
}

}  // namespace ZorbetCoroutine
