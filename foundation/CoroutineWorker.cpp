/*
 * Creates the scene object that owns the scheduled tasks and passes their routines to the main
 * frame loop's runner. Instance() keeps the current host in a function-local slot and builds
 * another when that one is gone or going. Between Awake and OnDestroy, the controller's started
 * and finished events keep ActiveCoroutines up to date.
 */
#include "foundation/CoroutineWorker.h"

#include <algorithm>

#include "engine/core/SceneObject.h"
#include "engine/core/World.h"
#include "engine/time/FrameLoop.h"
#include "foundation/CoroutineController.h"

namespace ZorbetCoroutine {

namespace {
Engine::ObjectRef<CoroutineWorker>& Slot() {
    static Engine::ObjectRef<CoroutineWorker> instance;
    return instance;
}
}  // namespace

CoroutineWorker* CoroutineWorker::Instance() {
    CoroutineWorker* worker = Slot().Get();
    // A host can still be reachable while it is being destroyed; new tasks must not be tied to it,
    // so it counts as missing.
    if (worker && !worker->IsDestroying()) return worker;
    Engine::SceneObject* host = Engine::World::CreateObject("_CoroutineWorker");
    worker = host->AddComponent<CoroutineWorker>();
    Slot().Reset(worker);
    Engine::World::DontDestroyOnLoad(host);
    return worker;
}

Engine::TaskHandle CoroutineWorker::Run(Engine::Routine routine, Engine::TaskRunner::StoppedAction onStopped) {
    return Engine::FrameLoop::Main().Tasks().Start(std::move(routine), this, std::move(onStopped));
}

void CoroutineWorker::Awake() {
    _subscriptions.Add(CoroutineController::CoroutineStarted().Listen(
        [this](ZorCoroutine& task) { ActiveCoroutines.push_back(task.Key); }));
    _subscriptions.Add(CoroutineController::CoroutineFinished().Listen([this](ZorCoroutine& task, bool) {
        auto it = std::find(ActiveCoroutines.begin(), ActiveCoroutines.end(), task.Key);
        // A key that is not listed is ignored, as for a task registered before this host began
        // listening.
        if (it != ActiveCoroutines.end()) ActiveCoroutines.erase(it);
    }));
}

void CoroutineWorker::OnDestroy() { _subscriptions.Clear(); }

}  // namespace ZorbetCoroutine
