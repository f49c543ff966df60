// The engine log: information, warning, error and exception channels. Lines go to stderr (and a
// file when asked) and to any attached sink; tests attach a LogCapture to read them.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogChannel { Info, Warning, Error, Exception };

const char* ToString(LogChannel channel);

struct LogEntry {
    LogChannel channel;
    std::string text;
};

class Log {
public:
    static void Info(std::string_view text) { Write(LogChannel::Info, text); }
    static void Warning(std::string_view text) { Write(LogChannel::Warning, text); }
    static void Error(std::string_view text) { Write(LogChannel::Error, text); }
    // An exception object handed to the log: written on the exception channel.
    static void Exception(std::string_view message) { Write(LogChannel::Exception, message); }
    static void Write(LogChannel channel, std::string_view text);

    // stderr output on or off (tests turn it off to keep their output readable).
    static void SetConsoleEnabled(bool enabled);
    static bool ConsoleEnabled();
    // Appends every line to this file as well; an empty path stops it. False when it can't open.
    static bool SetFile(const std::string& path);

    using Sink = std::function<void(const LogEntry&)>;
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
};

// Collects every line written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    std::vector<std::string> Lines(LogChannel channel) const;
    bool Contains(std::string_view fragment) const;
    bool Contains(LogChannel channel, std::string_view fragment) const;
    std::size_t Count(LogChannel channel) const;
    void Clear();

private:
    mutable std::mutex _mutex;
    std::vector<LogEntry> _entries;
    int _sink;
};

}  // namespace Engine
