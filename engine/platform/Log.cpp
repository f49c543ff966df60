/*
 * Fans each log line out to stderr, an optional append file and the registered sinks, all kept in
 * one mutex-guarded state object. Write does the console and file output under that lock, then
 * calls copies of the sinks after letting go of it. LogCapture is built on the sink mechanism: it
 * registers itself on construction, gathers entries under its own mutex and unregisters on
 * destruction.
 */
#include "engine/platform/Log.h"

#include <cstdio>
#include <fstream>
#include <map>

namespace Engine {

namespace {
struct LogState {
    std::mutex mutex;
    bool console = true;
    std::ofstream file;
    std::map<int, Log::Sink> sinks;
    int nextSink = 1;
};
LogState& L() {
    // A function-local static is built on first use, so logging works from the constructors of
    // other static objects too.
    static LogState s;
    return s;
}
}  // namespace

const char* ToString(LogChannel channel) {
    switch (channel) {
        case LogChannel::Info: return "Info";
        case LogChannel::Warning: return "Warning";
        case LogChannel::Error: return "Error";
        case LogChannel::Exception: return "Exception";
    }
    return "?";
}

void Log::Write(LogChannel channel, std::string_view text) {
    LogEntry entry{channel, std::string(text)};
    std::map<int, Sink> sinks;
    {
        std::lock_guard<std::mutex> lock(L().mutex);
        if (L().console) {
            std::fprintf(stderr, "%s: %s\n", ToString(channel), entry.text.c_str());
        }
        if (L().file.is_open()) {
            L().file << ToString(channel) << ": " << entry.text << '\n';
            L().file.flush();
        }
        // The sinks are copied and called after the lock is released: the mutex is not recursive,
        // so a sink that logs, adds or removes a sink would otherwise deadlock.
        sinks = L().sinks;
    }
    for (auto& [id, sink] : sinks) sink(entry);
}

void Log::SetConsoleEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(L().mutex);
    L().console = enabled;
}

bool Log::ConsoleEnabled() {
    std::lock_guard<std::mutex> lock(L().mutex);
    return L().console;
}

bool Log::SetFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(L().mutex);
    if (L().file.is_open()) L().file.close();
    // An empty path only closes the current file, which counts as success.
    if (path.empty()) return true;
    L().file.open(path, std::ios::app);
    return L().file.is_open();
}

int Log::AddSink(Sink sink) {
    std::lock_guard<std::mutex> lock(L().mutex);
    // Ids count up from 1 and are not handed out again after RemoveSink.
    int id = L().nextSink++;
    L().sinks[id] = std::move(sink);
    return id;
}

void Log::RemoveSink(int id) {
    std::lock_guard<std::mutex> lock(L().mutex);
    L().sinks.erase(id);
}

LogCapture::LogCapture() {
    // The sink holds this object's address, so the capture must stay where it is while registered.
    _sink = Log::AddSink([this](const LogEntry& e) {
        std::lock_guard<std::mutex> lock(_mutex);
        _entries.push_back(e);
    });
}

LogCapture::~LogCapture() { Log::RemoveSink(_sink); }

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _entries;
}

std::vector<std::string> LogCapture::Lines(LogChannel channel) const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::string> out;
    for (auto& e : _entries)
        if (e.channel == channel) out.push_back(e.text);
    return out;
}

bool LogCapture::Contains(std::string_view fragment) const {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& e : _entries)
        if (e.text.find(fragment) != std::string::npos) return true;
    return false;
}

bool LogCapture::Contains(LogChannel channel, std::string_view fragment) const {
    std::lock_guard<std::mutex> lock(_mutex);
    for (auto& e : _entries)
        if (e.channel == channel && e.text.find(fragment) != std::string::npos) return true;
    return false;
}

std::size_t LogCapture::Count(LogChannel channel) const {
    std::lock_guard<std::mutex> lock(_mutex);
    std::size_t n = 0;
    for (auto& e : _entries) n += e.channel == channel ? 1 : 0;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(_mutex);
    _entries.clear();
}

}  // namespace Engine
