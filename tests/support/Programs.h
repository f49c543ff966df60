// Starting the shipped programs as a user does: a child process with its own output files, and
// gm-devserver on a free loopback port, read back from what it prints.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace TestSupport {

// Starts args[0] with the inherited environment less every TUMBLEWICK_* variable and TW_SDK_LOG,
// plus `env` ("NAME=value"). Standard output goes to `out` (or to a pipe whose reading end is
// returned in *stdoutPipe), standard error to `out` + ".err". Returns the pid, -1 on failure.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
            int* stdoutPipe = nullptr);
// Waits for the child; its exit code, or -1 when it did not exit normally.
int WaitExit(pid_t pid);
std::string ReadAll(const std::string& path);

// gm-devserver started with a config text in a folder of its own; stopped with SIGTERM when the
// object goes away. Started() is false when it printed no port (its error output says why).
class DevServerProgram {
public:
    DevServerProgram(const std::string& binary, const std::string& dir, const std::string& configJson,
                     const std::vector<std::string>& env);
    ~DevServerProgram();
    DevServerProgram(const DevServerProgram&) = delete;
    DevServerProgram& operator=(const DevServerProgram&) = delete;

    bool Started() const { return _port > 0 && !_certificate.empty(); }
    int Port() const { return _port; }
    const std::string& Certificate() const { return _certificate; }
    const std::string& DataDir() const { return _dataDir; }
    std::string AdminToken() const;  // the token file's text without its line end
    std::string ErrorOutput() const { return ReadAll(_out + ".err"); }

private:
    pid_t _pid = -1;
    int _port = 0;
    std::string _certificate, _dataDir, _out;
};

}  // namespace TestSupport
