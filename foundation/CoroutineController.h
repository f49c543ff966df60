// CoroutineController: the process-wide keyed scheduler of frame-driven tasks. A task started
// under a string key can be stopped, tested or replaced by that key; a second start under a
// taken key is refused unless asked to override. Every task runs on the hidden host
// (CoroutineWorker), so tasks need no owner in the scene and survive level changes.
//
// A routine's default key is its kind (owner class name followed by the routine name, see
// RoutineKind); a routine without a kind has the empty key.
//
//   CoroutineController::StartCoroutine(RoutineKind(Blink(light), "Lamp", "Blink"));
//   CoroutineController::DoAfterGivenTime(2.0f, [] { ... }, "hint");
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "foundation/ZorCoroutine.h"
#include "foundation/ZorLog.h"

namespace ZorbetCoroutine {

// Gives `routine` the kind "<ownerClass><routineName>", its default key.
inline Engine::Routine RoutineKind(Engine::Routine routine, const std::string& ownerClass, const std::string& routineName) {
    routine.SetKind(ownerClass + routineName);
    return routine;
}

class CoroutineController {
public:
    using OnFinished = ZorCoroutine::FinishedCallback;
    using Action = std::function<void()>;
    using Predicate = std::function<bool()>;
    using Key = std::optional<std::string>;

    // Keyed start under the routine's default key (or `key`; a null key means the default key).
    // Returns the registered task, or null when the key was taken and no override was asked.
    static std::shared_ptr<ZorCoroutine> StartCoroutine(Engine::Routine routine, bool overrideIfExists = false,
                                                        OnFinished onFinished = {});
    static std::shared_ptr<ZorCoroutine> StartCoroutine(Engine::Routine routine, const std::string& key,
                                                        bool overrideIfExists = false, OnFinished onFinished = {});
    static std::shared_ptr<ZorCoroutine> StartCoroutine(Engine::Routine routine, const char* key,
                                                        bool overrideIfExists = false, OnFinished onFinished = {});

    // Stops the task under the routine's default key; an invalid (null) routine does nothing.
    static void StopCoroutine(const Engine::Routine& routine);
    static void StopCoroutine(const std::string& key);
    static void StopCoroutine(const char* key) { StopCoroutine(std::string(key ? key : "")); }

    static bool IsCoroutineRunning(const Engine::Routine& routine);
    static bool IsCoroutineRunning(const std::string& key);
    static bool IsCoroutineRunning(const char* key) { return IsCoroutineRunning(std::string(key ? key : "")); }

    // Runs `actionToInvoke` (when set) once `predicate` holds; tested once per frame.
    static void DoAfterCondition(Predicate predicate, Action actionToInvoke, Key key = std::nullopt);
    // Runs the action after one physics step's length of time (read now).
    static void DoAfterFixedUpdate(Action actionToInvoke, Key key = std::nullopt, bool ignoreTimeScale = true);
    // Runs the action after `time` seconds: real time when `ignoreTimeScale`, else scaled time.
    // Without a key the task cannot be stopped and is not registered; its wait starts now. With a
    // key it goes through the keyed start and its wait starts on the next frame.
    static void DoAfterGivenTime(float time, Action actionToInvoke, Key key = std::nullopt,
                                 bool overrideIfExists = false, bool ignoreTimeScale = true);

    static Engine::Event<ZorCoroutine&>& CoroutineStarted();
    static Engine::Event<ZorCoroutine&, bool>& CoroutineFinished();

    // The registry: key to task.
    static const std::map<std::string, std::shared_ptr<ZorCoroutine>>& Coroutines();
    static const ZorbetLog::ZorLog& Log();

private:
    // The DoAfter... tasks: without a key run unregistered on the worker, with one through the
    // keyed start.
    static void StartAction(Engine::Routine routine, const Key& key, bool overrideIfExists);
    static std::shared_ptr<ZorCoroutine> KeyedStart(Engine::Routine routine, const std::string& key,
                                                    bool overrideIfExists, OnFinished onFinished);
    static std::shared_ptr<ZorCoroutine> RegisterAndStart(Engine::Routine routine, const std::string& key,
                                                          OnFinished onFinished);
    static void StopByKey(const std::string& key);
    static void OnTaskFinished(ZorCoroutine& task, bool isStopped, Engine::EventToken token);
};

}  // namespace ZorbetCoroutine
