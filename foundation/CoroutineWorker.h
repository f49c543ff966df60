// CoroutineWorker: the one hidden host of every scheduled task, a component on the scene object
// "_CoroutineWorker" that survives level changes. ActiveCoroutines mirrors the keys of the
// registered tasks, for inspection.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/time/Routine.h"
#include "engine/time/TaskRunner.h"

namespace ZorbetCoroutine {

class CoroutineWorker : public Engine::Component {
public:
    // The host, made on first use (and again after the old one was destroyed).
    static CoroutineWorker* Instance();

    std::vector<std::string> ActiveCoroutines;

    // Runs `routine` on the frame loop's task runner, owned by this component; `onStopped` runs
    // if the task is dropped before the routine ends (see TaskRunner::Start).
    Engine::TaskHandle Run(Engine::Routine routine, Engine::TaskRunner::StoppedAction onStopped = {});

    std::string TypeName() const override { return "ZorbetCoroutine.CoroutineWorker"; }
    void Awake() override;
    void OnDestroy() override;

private:
    Engine::SubscriptionSet _subscriptions;
};

}  // namespace ZorbetCoroutine
