#include "tools/WorkerSlots.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace Tools {

namespace {
int gSemaphore = -1;
pid_t gOwner = -1;

// A run stopped by a signal removes its semaphore on the way out (only the creating process
// does; the processes it forked inherit the handler and just end). Only signals whose handling
// was left at the default are taken over, and Destroy() gives them back.
constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};
bool gHandled[3] = {};

void OnSignal(int sig) {
    if (gSemaphore >= 0 && gOwner == ::getpid()) ::semctl(gSemaphore, 0, IPC_RMID);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void Add(short delta) {
    if (gSemaphore < 0) return;
    sembuf op{0, delta, SEM_UNDO};
    while (::semop(gSemaphore, &op, 1) != 0 && errno == EINTR) {
    }
}
}  // namespace

bool WorkerSlots::Create(int count) {
    Destroy();
    if (count < 1) count = 1;
    const int id = ::semget(IPC_PRIVATE, 1, IPC_CREAT | 0600);
    if (id < 0) return false;
    if (::semctl(id, 0, SETVAL, count) != 0) {
        ::semctl(id, 0, IPC_RMID);
        return false;
    }
    gSemaphore = id;
    gOwner = ::getpid();
    for (int i = 0; i < 3; ++i) {
        struct sigaction now {};
        gHandled[i] = ::sigaction(Signals[i], nullptr, &now) == 0 && now.sa_handler == SIG_DFL &&
                      std::signal(Signals[i], OnSignal) != SIG_ERR;
    }
    return true;
}

void WorkerSlots::Destroy() {
    if (gSemaphore >= 0 && gOwner == ::getpid()) {
        for (int i = 0; i < 3; ++i)
            if (gHandled[i]) std::signal(Signals[i], SIG_DFL);
        ::semctl(gSemaphore, 0, IPC_RMID);
    }
    for (bool& h : gHandled) h = false;
    gSemaphore = -1;
    gOwner = -1;
}

bool WorkerSlots::Available() { return gSemaphore >= 0; }

void WorkerSlots::Take() { Add(-1); }

bool WorkerSlots::TryTake() {
    if (gSemaphore < 0) return true;
    sembuf op{0, -1, SEM_UNDO | IPC_NOWAIT};
    for (;;) {
        if (::semop(gSemaphore, &op, 1) == 0) return true;
        if (errno != EINTR) return false;
    }
}

void WorkerSlots::Give() { Add(1); }

}  // namespace Tools
