/*
 * Keeps the last reachability read from the platform and turns it into a connected flag with a
 * change event. Initialize and the poll both feed ApplyReachability, which filters repeats and
 * calls SetHasConnection, which raises the event only when the flag flips. One State object holds
 * everything, so all callers share it.
 */
#include "foundation/InternetConnectionController.h"

#include <memory>

#include "foundation/CoroutineController.h"

namespace ZorbetUtils {

namespace {

struct State {
    bool initialized = false;
    bool hasConnection = false;
    Engine::NetworkReachability reachability = Engine::NetworkReachability::NotReachable;
    Engine::Event<bool> statusChanged;
};

State& S() {
    static State s;
    return s;
}

const char* const kOwner = "InternetConnectionController";
const char* const kRoutine = "CheckInternetConnectionRoutine";

}  // namespace

Engine::Event<bool>& InternetConnectionController::StatusChanged() { return S().statusChanged; }
bool InternetConnectionController::IsInitialized() { return S().initialized; }
bool InternetConnectionController::HasConnection() { return S().hasConnection; }
Engine::NetworkReachability InternetConnectionController::InternetReachability() { return S().reachability; }

void InternetConnectionController::Initialize() {
    State& s = S();
    if (s.initialized) return;
    s.initialized = true;
    // Read once before the poll starts, so HasConnection is right when Initialize returns. If the
    // device is online this already raises StatusChanged(true); offline equals the starting state
    // and raises nothing.
    ApplyReachability(Engine::Reachability::Current());
    // The poll: read, apply, wait a second of real time; forever.
    struct Poll {
        static Engine::Routine Run() {
            for (;;) {
                ApplyReachability(Engine::Reachability::Current());
                co_yield Engine::WaitForSecondsRealtime(1.0);
            }
        }
    };
    ZorbetCoroutine::CoroutineController::StartCoroutine(ZorbetCoroutine::RoutineKind(Poll::Run(), kOwner, kRoutine));
}

void InternetConnectionController::ApplyReachability(Engine::NetworkReachability reachability) {
    State& s = S();
    if (reachability == s.reachability) return;
    s.reachability = reachability;
    // A move between two reachable kinds updates the stored value but passes true again, so no
    // event follows.
    SetHasConnection(reachability != Engine::NetworkReachability::NotReachable);
}

void InternetConnectionController::SetHasConnection(bool value) {
    State& s = S();
    if (value == s.hasConnection) return;
    // Stored before raising, so a handler that asks HasConnection sees the new value.
    s.hasConnection = value;
    s.statusChanged.Raise(value);
}

void InternetConnectionController::DoAfterConnectionAvailable(std::function<void()> action) {
    if (!action) return;
    if (HasConnection()) {
        action();
        return;
    }
    // One-shot: the handler removes itself at the first change to connected.
    auto token = std::make_shared<Engine::EventToken>(0);
    *token = StatusChanged().Subscribe([token, action = std::move(action)](bool connected) {
        // The token is shared because this handler is built before Subscribe returns its id; the
        // id is read only when a later event arrives.
        if (!connected) return;
        StatusChanged().Unsubscribe(*token);
        action();
    });
}

void InternetConnectionController::ResetForTests() {
    State& s = S();
    ZorbetCoroutine::CoroutineController::StopCoroutine(std::string(kOwner) + kRoutine);
    // Clearing the flag lets Initialize start the watch again. The fields are set directly, so no
    // event is raised.
    s.initialized = false;
    s.hasConnection = false;
    s.reachability = Engine::NetworkReachability::NotReachable;
}

}  // namespace ZorbetUtils
