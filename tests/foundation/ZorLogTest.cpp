/*
 * Checks which log messages get through and what they look like on arrival. A message must pass
 * both the static IsDebugModeOn switch, shared by the loggers, and the threshold of its own
 * logger. The tests write through ZorLog and read the outcome from an Engine::LogCapture. Because
 * the switch outlives a test, the fixture turns it on before and off after.
 */
#include "foundation/ZorLog.h"

#include <gtest/gtest.h>

#include "engine/platform/Log.h"

namespace ZorbetLog {
// Reaches the severities that have no public operation.
struct ZorLogTestAccess {
    // The prefix is fixed as empty, so lines written this way show the name part alone.
    static void Write(const ZorLog& log, DebugLevels s, std::string_view text) { log.Write(s, text, ""); }
};
}  // namespace ZorbetLog

using namespace ZorbetLog;
using Engine::LogChannel;

namespace {

class ZorLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Engine::Log::SetConsoleEnabled(false);
        ZorLog::IsDebugModeOn = true;
    }
    void TearDown() override { ZorLog::IsDebugModeOn = false; }
};

// Exception, Special and values outside the enumeration take the default branch, as they have no
// public method.
void WriteAt(const ZorLog& log, DebugLevels s, std::string_view text) {
    switch (s) {
        case DebugLevels::Debug: log.Debug(text); break;
        case DebugLevels::Info: log.Info(text); break;
        case DebugLevels::Warning: log.Warning(text); break;
        case DebugLevels::Error: log.Error(text); break;
        default: ZorLogTestAccess::Write(log, s, text); break;
    }
}

}  // namespace

TEST_F(ZorLogTest, ThresholdDropsEverySeverityBelowIt) {
    // Listed from lowest to highest, with Exception ranking below Error; the index serves as the
    // rank.
    const DebugLevels all[] = {DebugLevels::Debug, DebugLevels::Info, DebugLevels::Warning,
                               DebugLevels::Exception, DebugLevels::Error, DebugLevels::Special};
    struct Case {
        DebugLevels threshold;
        int firstPassing;  // index into `all`
    };
    // With threshold Exception the first passing index is 3: Debug, Info and Warning are dropped,
    // while Exception, Error and Special pass. None lets through as much as Debug does.
    const Case cases[] = {{DebugLevels::None, 0},    {DebugLevels::Debug, 0},     {DebugLevels::Info, 1},
                          {DebugLevels::Warning, 2}, {DebugLevels::Exception, 3}, {DebugLevels::Error, 4},
                          {DebugLevels::Special, 5}};
    for (const Case& c : cases) {
        ZorLog log("A", c.threshold);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(testing::Message() << "threshold " << static_cast<int>(c.threshold) << ", severity "
                                            << static_cast<int>(all[i]));
            // A fresh capture per message keeps the expected count at 0 or 1.
            Engine::LogCapture capture;
            WriteAt(log, all[i], "x");
            EXPECT_EQ(capture.Entries().size(), i >= c.firstPassing ? 1u : 0u);
        }
    }
}

TEST_F(ZorLogTest, LinesAreFormattedAndRoutedByChannel) {
    struct Case {
        const char* name;  // null: no name
        DebugLevels severity;
        const char* prefix;
        LogChannel channel;
        const char* line;
    };
    // A line is the name as "[A] ", the prefix as "[Run]", then ": x", giving "[A] [Run]: x". An
    // absent part leaves nothing behind, and a null name acts like an empty one. Debug lines gain
    // a tag and go to the Warning channel; Special goes to Error.
    const Case cases[] = {
        {"A", DebugLevels::Debug, "", LogChannel::Warning, "[DEBUG] [A] : x"},
        {"A", DebugLevels::Info, "Run", LogChannel::Info, "[A] [Run]: x"},
        {"ZorGm", DebugLevels::Warning, "InitializeRoutine", LogChannel::Warning, "[ZorGm] [InitializeRoutine]: x"},
        {"A", DebugLevels::Error, "", LogChannel::Error, "[A] : x"},
        {nullptr, DebugLevels::Error, "", LogChannel::Error, ": x"},
        {"", DebugLevels::Info, "P", LogChannel::Info, "[P]: x"},
        {"A", DebugLevels::Exception, "", LogChannel::Exception, "[A] : x"},
        {"A", DebugLevels::Special, "", LogChannel::Error, "[A] : x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ZorLog log(c.name, DebugLevels::None);
        Engine::LogCapture capture;
        switch (c.severity) {
            case DebugLevels::Debug: log.Debug("x", c.prefix); break;
            case DebugLevels::Info: log.Info("x", c.prefix); break;
            case DebugLevels::Warning: log.Warning("x", c.prefix); break;
            case DebugLevels::Error: log.Error("x", c.prefix); break;
            default: ZorLogTestAccess::Write(log, c.severity, "x"); break;
        }
        auto entries = capture.Entries();
        // Guards the entries[0] reads below.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].channel, c.channel);
        EXPECT_EQ(entries[0].text, c.line);
    }
}

TEST_F(ZorLogTest, SwitchOffSilencesEveryLoggerAndSeverityWithoutValue) {
    ZorLog log("A", DebugLevels::None);
    Engine::LogCapture capture;
    // The threshold None would admit all six severities, so the switch alone silences them.
    ZorLog::IsDebugModeOn = false;
    for (auto s : {DebugLevels::Debug, DebugLevels::Info, DebugLevels::Warning, DebugLevels::Exception,
                   DebugLevels::Error, DebugLevels::Special})
        WriteAt(log, s, "x");
    // A severity that is no member of the enumeration has no channel.
    ZorLog::IsDebugModeOn = true;
    // The switch is on again here, so only the unknown severity can stop this message.
    ZorLogTestAccess::Write(log, static_cast<DebugLevels>(7), "x");
    EXPECT_TRUE(capture.Entries().empty());
    // The switch is read on every message.
    log.Info("y");
    // The capture spans the whole test, so this one entry also confirms that the seven earlier
    // writes left none.
    EXPECT_EQ(capture.Entries().size(), 1u);
}

TEST_F(ZorLogTest, ComponentNameIsBracketedOrEmpty) {
    ZorLog log("PlayerStats", DebugLevels::Info);
    // The trailing space belongs to the stored name, while an empty name yields no brackets or
    // space.
    EXPECT_EQ(log.ComponentName(), "[PlayerStats] ");
    log.SetComponentName("");
    EXPECT_EQ(log.ComponentName(), "");
    EXPECT_EQ(log.DebugLevel, DebugLevels::Info);
}

TEST_F(ZorLogTest, AFailingLogSinkDoesNotReachTheCaller) {
    int sink = Engine::Log::AddSink([](const Engine::LogEntry&) { throw std::runtime_error("sink down"); });
    // Threshold None makes sure both messages reach the throwing sink; if they were filtered out,
    // the checks would prove nothing.
    ZorLog log("A", DebugLevels::None);
    EXPECT_NO_THROW(log.Error("x"));
    EXPECT_NO_THROW(log.Debug("x"));
    // Left registered, the sink would go on throwing in later tests.
    Engine::Log::RemoveSink(sink);
}
