#include "tools/WorkerSlots.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace Tools {

namespace {
std::atomic<int> gSemaphore{-1};  // read by diagnostics on other threads
int gRunAlive = -1;  // write end of the keeper's pipe, held by every process of the run

// The semaphore's keeper: a process of its own (not a child the run waits for) that holds the
// read end of a pipe whose write end every process of the run inherits. The read ends when the
// last of them has gone, however they went (SIGKILL included), and the keeper then removes the
// semaphore. Only the keeper removes it, so its id cannot have been given to another run by then.
// It ignores the signals a terminal or a test harness sends to the whole group.
bool StartKeeper(int semaphore) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const pid_t first = ::fork();
    if (first < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (first == 0) {
        if (::fork() != 0) ::_exit(0);  // the keeper is the grandchild, adopted by init
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(sig, &ignore, nullptr);
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0)
            for (int fd = 0; fd < 3; ++fd) ::dup2(devNull, fd);
        // Nothing else of the run stays open here: output pipes others wait on among them.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != fds[0]) ::close(fd);
        char byte;
        while (::read(fds[0], &byte, 1) != 0 && errno == EINTR) {
        }
        ::semctl(semaphore, 0, IPC_RMID);
        ::_exit(0);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
    // Inherited by the processes the run forks (they don't exec), closed by an exec.
    gRunAlive = fds[1];
    return true;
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
    if (::semctl(id, 0, SETVAL, count) != 0 || !StartKeeper(id)) {
        ::semctl(id, 0, IPC_RMID);
        return false;
    }
    gSemaphore = id;
    return true;
}

void WorkerSlots::Destroy() {
    // The keeper removes the semaphore once every process of the run has let go of the pipe.
    if (gRunAlive >= 0) ::close(gRunAlive);
    gRunAlive = -1;
    gSemaphore = -1;
}

bool WorkerSlots::Available() { return gSemaphore >= 0; }

int WorkerSlots::Id() { return gSemaphore; }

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
