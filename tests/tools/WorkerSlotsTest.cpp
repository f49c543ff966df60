// The solver's worker slots: shared by the processes a run forks, and given back by the kernel
// when a holder ends without giving its slot back.
#include <gtest/gtest.h>

#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "tools/WorkerSlots.h"

namespace {

using Tools::WorkerSlots;

// Runs `child` in a forked process and returns its exit code (-1 when it did not exit).
template <class Fn>
int InChild(Fn child) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(child());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WorkerSlots, ForkedProcessesShareTheSlotsAndDeadHoldersGiveThemBack) {
    ASSERT_TRUE(WorkerSlots::Create(2));
    ASSERT_TRUE(WorkerSlots::Available());
    ASSERT_TRUE(WorkerSlots::TryTake());
    // One slot left: a forked process gets it, a second one does not.
    EXPECT_EQ(InChild([] { return WorkerSlots::TryTake() && !WorkerSlots::TryTake() ? 0 : 1; }), 0);
    // That child ended holding its slot: it is free again, and so is one a crashed holder had.
    EXPECT_EQ(InChild([] {
                  if (!WorkerSlots::TryTake()) return 1;
                  std::abort();
              }),
              -1);
    EXPECT_TRUE(WorkerSlots::TryTake());
    EXPECT_FALSE(WorkerSlots::TryTake()) << "both slots are this process's";
    EXPECT_EQ(InChild([] { return WorkerSlots::TryTake() ? 1 : 0; }), 0);
    WorkerSlots::Give();
    EXPECT_EQ(InChild([] { return WorkerSlots::TryTake() ? 0 : 1; }), 0);
    WorkerSlots::Give();
    WorkerSlots::Destroy();
    EXPECT_FALSE(WorkerSlots::Available());
    EXPECT_TRUE(WorkerSlots::TryTake()) << "without slots nothing waits";
}

// True once the semaphore `id` is gone, waiting up to ten seconds for it.
bool GoneWithin10s(int id) {
    for (int i = 0; i < 200; ++i) {
        if (::semctl(id, 0, GETVAL) < 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(WorkerSlots, TheSemaphoreGoesOnceEveryProcessOfTheRunHasEndedEvenKilledOutright) {
    // A run that ends normally.
    ASSERT_TRUE(WorkerSlots::Create(2));
    const int ended = WorkerSlots::Id();
    WorkerSlots::Destroy();
    EXPECT_TRUE(GoneWithin10s(ended));

    // A run killed with SIGKILL while a worker it forked holds a slot: the semaphore stays while
    // the worker lives, and goes with it.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t run = ::fork();
    if (run == 0) {
        ::close(fds[0]);
        if (!WorkerSlots::Create(2)) ::_exit(1);
        const pid_t worker = ::fork();
        if (worker == 0) {
            WorkerSlots::Take();
            for (;;) ::pause();
        }
        const int sent[2] = {WorkerSlots::Id(), static_cast<int>(worker)};
        if (::write(fds[1], sent, sizeof sent) != sizeof sent) ::_exit(1);
        for (;;) ::pause();
    }
    ::close(fds[1]);
    int got[2] = {-1, -1};
    ASSERT_EQ(::read(fds[0], got, sizeof got), static_cast<ssize_t>(sizeof got));
    ::close(fds[0]);
    const int id = got[0];
    const pid_t worker = got[1];
    ::kill(run, SIGKILL);
    ::waitpid(run, nullptr, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int value = -1;
    for (int i = 0; i < 100 && (value = ::semctl(id, 0, GETVAL)) == 2; ++i)  // the worker's take
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(value, 1) << "the semaphore went while a worker of the run still held a slot";
    ::kill(worker, SIGKILL);
    EXPECT_TRUE(GoneWithin10s(id)) << "semaphore " << id << " outlived its run";
}

}  // namespace
