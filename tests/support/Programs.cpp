/*
 * Runs programs as child processes and collects their output through files or a pipe.
 * DevServerProgram writes its config file, spawns the server with a pipe on standard output and
 * blocks while it reads the start-up lines; its destructor stops the server and waits for it. The
 * folder given must exist already, as nothing here creates it.
 */
#include "tests/support/Programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

extern char** environ;

namespace TestSupport {

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out,
            int* stdoutPipe) {
    // The inherited environment, less the variables given here (a name may appear only once).
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        bool overridden = name.rfind("TUMBLEWICK_", 0) == 0 || name == "TW_SDK_LOG";
        // Comparing with the "=" included keeps a given PATHX=1 from dropping the inherited PATH.
        for (const auto& g : env) overridden = overridden || g.rfind(name + "=", 0) == 0;
        if (!overridden) envText.push_back(entry);
    }
    for (const auto& e : env) envText.push_back(e);
    // These hold pointers into argsCopy and envText, which must not change until the spawn has
    // returned. Both lists have to end with a null.
    std::vector<char*> argv, envp;
    std::vector<std::string> argsCopy = args;
    for (auto& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int fds[2] = {-1, -1};
    if (stdoutPipe) {
        if (pipe(fds) != 0) return -1;
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so args[0] has to be a path to the program.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (stdoutPipe) {
        // The parent's copy of the writing end must go, or reading would never reach the end of
        // the output after the child exits.
        close(fds[1]);
        *stdoutPipe = fds[0];
    }
    return pid;
}

int WaitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path) {
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

DevServerProgram::DevServerProgram(const std::string& binary, const std::string& dir, const std::string& configJson,
                                   const std::vector<std::string>& env)
    : _dataDir(dir + "/server-data"), _out(dir + "/server.out") {
    const std::string configPath = dir + "/server.json";
    std::ofstream(configPath) << configJson;
    int out = -1;
    // Port 0 leaves the choice to the system, and the real number comes back through the pipe.
    // With a pipe in use, _out only supplies the name of the error file.
    _pid = Spawn({binary, "--port", "0", "--data-dir", _dataDir, "--config", configPath}, env, _out, &out);
    if (_pid <= 0) return;
    FILE* lines = fdopen(out, "r");
    char buf[1024];
    // "port 4711" sets _port to 4711. The loop ends at the admin-token-file line, or at end of
    // output if the server quits early, which leaves the port at 0 when none was printed.
    while (fgets(buf, sizeof buf, lines)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (line.rfind("port ", 0) == 0) _port = std::stoi(line.substr(5));
        if (line.rfind("certificate ", 0) == 0) _certificate = line.substr(12);
        if (line.rfind("admin-token-file", 0) == 0) break;
    }
    fclose(lines);  // the server prints nothing more on its standard output
}

DevServerProgram::~DevServerProgram() {
    // kill with a pid of -1 would signal every process the user may signal, so a failed start has
    // to stop here.
    if (_pid <= 0) return;
    kill(_pid, SIGTERM);
    // Reaps the child, so that no zombie remains and the server is gone before the test moves on.
    WaitExit(_pid);
}

std::string DevServerProgram::AdminToken() const {
    std::string token = ReadAll(_dataDir + "/admin-token");
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

}  // namespace TestSupport
