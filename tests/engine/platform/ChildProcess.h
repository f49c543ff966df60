// Runs this test program again as a child process with a gtest filter and extra environment,
// for tests that need a second process (reopening a store, being killed mid-write).
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace TestSupport {

class ChildProcess {
public:
    // Starts `/proc/self/exe --gtest_filter=<filter>` with `env` added to the environment.
    ChildProcess(const std::string& filter, const std::vector<std::pair<std::string, std::string>>& env) {
        _pid = fork();
        if (_pid == 0) {
            for (auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            std::string arg = "--gtest_filter=" + filter;
            char* argv[] = {const_cast<char*>("child"), arg.data(), nullptr};
            execv("/proc/self/exe", argv);
            _exit(127);
        }
    }
    ~ChildProcess() {
        if (_pid > 0 && !_reaped) {
            kill(_pid, SIGKILL);
            Wait();
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Started() const { return _pid > 0; }
    pid_t Pid() const { return _pid; }
    // Waits for the end; returns the raw wait status.
    int Wait() {
        int status = 0;
        while (waitpid(_pid, &status, 0) < 0) {
        }
        _reaped = true;
        return status;
    }
    // Waits for the end; true when it exited normally with code 0.
    bool Succeeded() {
        int status = Wait();
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    void Kill() { kill(_pid, SIGKILL); }

private:
    pid_t _pid = -1;
    bool _reaped = false;
};

// The value of an environment variable, empty when unset.
inline std::string EnvOr(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

}  // namespace TestSupport
