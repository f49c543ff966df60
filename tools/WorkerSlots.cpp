#include "tools/WorkerSlots.h"

#include <sys/ipc.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cerrno>

namespace Tools {

namespace {
int gSemaphore = -1;
pid_t gOwner = -1;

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
    return true;
}

void WorkerSlots::Destroy() {
    if (gSemaphore >= 0 && gOwner == ::getpid()) ::semctl(gSemaphore, 0, IPC_RMID);
    gSemaphore = -1;
    gOwner = -1;
}

bool WorkerSlots::Available() { return gSemaphore >= 0; }

void WorkerSlots::Take() { Add(-1); }

void WorkerSlots::Give() { Add(1); }

}  // namespace Tools
