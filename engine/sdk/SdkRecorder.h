// SdkRecorder: where the SDK stand-ins record the calls they receive: an in-memory list (for
// tests) and, when a file is set, one line per call appended to it ("<sdk> <call> <args...>",
// arguments tab-separated). The file may also be named by the environment variable
// TW_SDK_LOG, read on the first recorded call.
#pragma once

#include <string>
#include <vector>

namespace Engine::Sdk {

struct SdkCall {
    std::string sdk;                // "GameStats", "EngineAnalytics", ...
    std::string call;               // the method's name
    std::vector<std::string> args;  // its arguments as text

    bool operator==(const SdkCall&) const = default;
};

class SdkRecorder {
public:
    static void Record(SdkCall call);
    static std::vector<SdkCall> Calls();
    // The calls of one stand-in.
    static std::vector<SdkCall> Calls(const std::string& sdk);
    static void Clear();
    // Appends every later call to this file; an empty path stops writing.
    static void SetLogFile(const std::string& path);
};

}  // namespace Engine::Sdk
