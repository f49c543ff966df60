/*
 * Launches a headless chromium and talks to it over two pipes. Each public operation goes through
 * Call, which writes one numbered command and then reads messages until the reply with that number
 * comes; whatever arrives before it goes to Note, which keeps script errors. No thread reads in
 * the background, so page events are picked up while some Call is waiting. Open has to succeed
 * before Evaluate, WaitUntil or Reload can reach a page, because it stores the session id that
 * directs commands to the tab.
 */
#include "tests/integration/gm/DevToolsBrowser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "tests/support/Programs.h"

extern char** environ;

namespace TestSupport {

using nlohmann::json;

// The protocol's pipe: chromium reads commands from its fd 3 and writes replies and events to its
// fd 4, each message a JSON text ended by a NUL byte.
DevToolsBrowser::DevToolsBrowser(const std::string& chromium, const std::string& profileDir,
                                 const std::vector<std::string>& extraArgs, const std::string& logFile) {
    // A browser that dies must fail the test's checks, not end the test program on a write.
    std::signal(SIGPIPE, SIG_IGN);
    int commands[2], replies[2];
    // Close-on-exec keeps the original descriptors out of the browser; the copies made by dup2 at
    // 3 and 4 do not inherit the flag.
    if (pipe2(commands, O_CLOEXEC) != 0) return;
    if (pipe2(replies, O_CLOEXEC) != 0) {
        close(commands[0]);
        close(commands[1]);
        return;
    }
    std::vector<std::string> args = {chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update",
                                     "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + profileDir};
    if (geteuid() == 0) args.push_back("--no-sandbox");  // chromium refuses to run as root with its sandbox
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    args.push_back("about:blank");
    std::vector<char*> argv;
    // These pointers refer into the strings of args, so args must stay unchanged from here until
    // the spawn.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, replies[1], 4);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (logFile + ".err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops the browser's ends. While it held the write end of replies, a dead browser
    // would never show as end of file in ReadMessage.
    close(commands[0]);
    close(replies[1]);
    _toBrowser = commands[1];
    _fromBrowser = replies[0];
}

DevToolsBrowser::~DevToolsBrowser() {
    if (_pid > 0) {
        Call("Browser.close", json::object(), false);
        close(_toBrowser);
        close(_fromBrowser);
        // A browser that does not close by itself within a few seconds is ended.
        for (int i = 0; i < 100 && waitpid(_pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // If the loop already reaped the process, waitpid now returns -1, not 0, so no signal goes
        // to a pid that may have been reused.
        if (waitpid(_pid, nullptr, WNOHANG) == 0) {
            kill(_pid, SIGKILL);
            WaitExit(_pid);
        }
    }
}

// One read may bring half a message or several, so bytes after the first NUL stay in _buffer for
// the next call. The 30 seconds apply to each wait for data, not to the whole message.
bool DevToolsBrowser::ReadMessage(json& message) {
    for (;;) {
        if (auto end = _buffer.find('\0'); end != std::string::npos) {
            message = json::parse(_buffer.substr(0, end), nullptr, false);
            _buffer.erase(0, end + 1);
            return true;
        }
        pollfd p{_fromBrowser, POLLIN, 0};
        if (poll(&p, 1, 30'000) <= 0) return false;  // a browser silent this long has hung
        char chunk[65536];
        const ssize_t n = read(_fromBrowser, chunk, sizeof chunk);
        if (n <= 0) return false;
        _buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void DevToolsBrowser::Note(const json& event) {
    const std::string method = event.value("method", "");
    const json& params = event.contains("params") ? event["params"] : json::object();
    if (method == "Runtime.exceptionThrown") {
        _errors.push_back("exception: " + params["exceptionDetails"].dump());
    } else if (method == "Runtime.consoleAPICalled" && params.value("type", "") == "error") {
        _errors.push_back("console error: " + params["args"].dump());
    }
}

json DevToolsBrowser::Call(const std::string& method, const json& params, bool inTab) {
    const int id = _nextId++;
    json command = {{"id", id}, {"method", method}, {"params", params}};
    if (inTab && !_session.empty()) command["sessionId"] = _session;
    // dump() escapes control characters inside strings, so the only NUL byte is the terminator.
    const std::string text = command.dump() + '\0';
    // A pipe may take just part of a long command; the loop goes on from the first unsent byte.
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = write(_toBrowser, text.data() + sent, text.size() - sent);
        if (n <= 0) return nullptr;
        sent += static_cast<std::size_t>(n);
    }
    for (json message; ReadMessage(message);) {
        if (message.contains("id") && message["id"] == id) return message;
        Note(message);
    }
    return nullptr;
}

bool DevToolsBrowser::Open(const std::string& url) {
    // The tab starts blank so that Runtime events are enabled before the real page loads and its
    // earliest errors are reported.
    const json target = Call("Target.createTarget", {{"url", "about:blank"}}, false);
    if (!target.contains("result")) return false;
    const json attached =
        Call("Target.attachToTarget", {{"targetId", target["result"]["targetId"]}, {"flatten", true}}, false);
    if (!attached.contains("result")) return false;
    _session = attached["result"]["sessionId"];
    Call("Runtime.enable", json::object());
    Call("Page.enable", json::object());
    return Call("Page.navigate", {{"url", url}}).contains("result");
}

json DevToolsBrowser::Evaluate(const std::string& expression) {
    const json reply =
        Call("Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    if (!reply.contains("result")) return nullptr;
    const json& result = reply["result"];
    if (result.contains("exceptionDetails")) {
        _errors.push_back("evaluate " + expression + ": " + result["exceptionDetails"].dump());
        return nullptr;
    }
    // The value sits two levels down: for 1+1 the reply holds {"result":{"result":{"value":2}}}.
    // An undefined result has no value and gives null.
    return result["result"].value("value", json(nullptr));
}

bool DevToolsBrowser::WaitUntil(const std::string& expression, int tries) {
    for (int i = 0; i < tries; ++i) {
        // Only a JSON true ends the wait; a truthy 1 or "yes" does not. With 200 tries the pauses
        // alone add up to 10 seconds.
        if (Evaluate(expression) == true) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void DevToolsBrowser::Reload() { Call("Page.reload", json::object()); }

}  // namespace TestSupport
