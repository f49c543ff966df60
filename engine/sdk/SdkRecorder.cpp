/*
 * Keeps every recorded SDK call in memory and mirrors it to a log file when one is open. One mutex
 * guards the list, the path and the stream, so calls may come from several threads.
 */
#include "engine/sdk/SdkRecorder.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>

#include "engine/platform/Log.h"

namespace Engine::Sdk {
namespace {

struct State {
    std::mutex mutex;
    std::vector<SdkCall> calls;
    std::optional<std::string> logFile;  // none until set or read from the environment
    std::ofstream out;
};

State& S() {
    static State s;
    return s;
}

void OpenLocked(State& s, const std::string& path) {
    // Closing a stream that was never open sets its fail bit, which keeps Record() from writing; a
    // successful open clears it.
    s.out.close();
    s.logFile = path;
    if (path.empty()) return;
    s.out.open(path, std::ios::app);
    if (!s.out) Engine::Log::Error("SDK stand-ins: cannot open the call log \"" + path + "\"");
}

}  // namespace

void SdkRecorder::Record(SdkCall call) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // An empty path still counts as set, so the environment is read at most once, and not at all
    // after SetLogFile().
    if (!s.logFile) {
        const char* env = std::getenv("TW_SDK_LOG");
        OpenLocked(s, env ? env : "");
    }
    if (s.out) {
        s.out << call.sdk << ' ' << call.call;
        for (const auto& a : call.args) s.out << '\t' << a;
        s.out << '\n';
        s.out.flush();
    }
    // Moved last, since the log line above still reads the call.
    s.calls.push_back(std::move(call));
}

std::vector<SdkCall> SdkRecorder::Calls() {
    std::lock_guard lock(S().mutex);
    // Returns a copy, made while the lock is held.
    return S().calls;
}

std::vector<SdkCall> SdkRecorder::Calls(const std::string& sdk) {
    std::lock_guard lock(S().mutex);
    std::vector<SdkCall> out;
    for (const auto& c : S().calls)
        if (c.sdk == sdk) out.push_back(c);
    return out;
}

void SdkRecorder::Clear() {
    std::lock_guard lock(S().mutex);
    S().calls.clear();
}

void SdkRecorder::SetLogFile(const std::string& path) {
    std::lock_guard lock(S().mutex);
    OpenLocked(S(), path);
}

}  // namespace Engine::Sdk
