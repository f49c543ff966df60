// Headless chromium driven over the DevTools protocol on a pipe: the test opens a page, runs
// script in it (as a person's clicks and typing would) and reads back what the page shows.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace TestSupport {

class DevToolsBrowser {
public:
    // Starts chromium headless on a fresh profile in `profileDir`; `extraArgs` are added to the
    // usual headless flags. Started() is false when it could not be started.
    DevToolsBrowser(const std::string& chromium, const std::string& profileDir,
                    const std::vector<std::string>& extraArgs, const std::string& logFile);
    ~DevToolsBrowser();
    DevToolsBrowser(const DevToolsBrowser&) = delete;
    DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;

    bool Started() const { return _pid > 0; }
    // Opens a tab at the URL; false when the browser did not answer.
    bool Open(const std::string& url);
    // The value of a script expression in the tab (promises awaited); null when it threw, and the
    // exception text goes to Errors().
    nlohmann::json Evaluate(const std::string& expression);
    // Evaluates the expression once per 50 ms until it is true, at most `tries` times.
    bool WaitUntil(const std::string& expression, int tries = 200);
    void Reload();
    // Uncaught exceptions and console errors seen in the tab so far.
    const std::vector<std::string>& Errors() const { return _errors; }

private:
    nlohmann::json Call(const std::string& method, const nlohmann::json& params, bool inTab = true);
    bool ReadMessage(nlohmann::json& message);
    void Note(const nlohmann::json& event);

    pid_t _pid = -1;
    int _toBrowser = -1, _fromBrowser = -1;
    int _nextId = 1;
    std::string _session, _buffer;
    std::vector<std::string> _errors;
};

}  // namespace TestSupport
