// The solver's worker slots: shared by the processes a run forks, and given back by the kernel
// when a holder ends without giving its slot back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

}  // namespace
