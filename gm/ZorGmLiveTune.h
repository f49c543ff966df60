// ZorGmLiveTune: chooses a graphics quality level from 1 (cheapest) to 10 by measuring the frame
// rate, and keeps the choice. The GM client makes it; the GM controller turns every level it
// applies (QualitySettingsApplied) into a render resolution.
//
// At GM initialization, when live tuning is enabled (the game setting "liveTuneEnabled" and the
// optional device override "LiveTuneEnabled"), the level comes from, in this order: a final
// level stored by an earlier run ("qualitySetting"), the initialization reply's
// "qualitySetting", or a quick two-second measurement. The game may then refine it with
// TakeSnapshot / ApplyResult, a step search that stops at the target frame rate, when nothing
// changes, or when it comes back to a level it measured (it then takes the best one). A final
// choice is stored, reported once to the service's "performance" endpoint and announced by
// TuningCompleted. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Liveness.h"
#include "engine/time/Routine.h"
#include "foundation/Json.h"
#include "foundation/ZorLog.h"
#include "gm/LiveTuneSource.h"
#include "gm/ZorGmFpsSampler.h"

namespace ZorbetGM {

class ZorGmLiveTune {
public:
    static constexpr const char* QualitySettingKey = "qualitySetting";
    static constexpr const char* LiveTuneEnabledKey = "LiveTuneEnabled";
    static constexpr int SampleRate = 10;           // samples per second of a snapshot
    static constexpr int QuickTuneSampleCount = 30;
    static constexpr int QuickTuneSampleRate = 15;  // 30 samples: two seconds
    static constexpr int MinimumInitialFpsLimit = 20;
    static constexpr int MinQuality = 1;
    static constexpr int MaxQuality = 10;

    // Registers for the GM client's initialization (at once when it is initialized already).
    ZorGmLiveTune();
    virtual ~ZorGmLiveTune();
    ZorGmLiveTune(const ZorGmLiveTune&) = delete;
    ZorGmLiveTune& operator=(const ZorGmLiveTune&) = delete;

    bool IsTuningCompleted() const { return _isTuningCompleted; }
    // The device override "LiveTuneEnabled" (default on) and the game setting, both on.
    bool IsLiveTuneEnabled();
    void SetIsLiveTuneEnabled(bool enabled);

    // The render resolution when tuning started; the GM controller scales it by the level.
    int InitialWidth() const { return _initialWidth; }
    int InitialHeight() const { return _initialHeight; }
    void SetInitialResolution(int width, int height) {
        _initialWidth = width;
        _initialHeight = height;
    }

    void QuickTune();
    // Measures `duration` s (10 samples a second); ApplyResult then acts on it.
    void TakeSnapshot(int duration);
    void ApplyResult();
    // Starts the "performance" report of a final choice (also done by the final choice itself).
    void ReportPerformance(int qualitySetting, int initialFps, int finalFps);
    virtual void SetQualitySetting(int qualitySetting);

    // Raised with every level applied (also one applied again).
    Engine::Event<int>& QualitySettingsApplied() { return _qualitySettingsApplied; }
    // Raised with a final choice: level, frame rate (truncated), source.
    Engine::Event<int, int, LiveTuneSource>& TuningCompleted() { return _tuningCompleted; }

    // State, for the debug console and tests.
    LiveTuneSource Source() const { return _source; }
    int CurrentQualitySetting() const { return _currentQualitySetting; }
    int PreviousQualitySetting() const { return _previousQualitySetting; }
    int TargetFps() const { return _targetFps; }
    int InitialFps() const { return _initialFps; }
    float FpsOnLastSnapshot() const { return _fpsOnLastSnapshot; }
    float FpsOnPreviousSnapshot() const { return _fpsOnPreviousSnapshot; }
    bool IsWaitingForApplyResult() const { return _waitingForApplyResult; }
    // Average frame rate measured at each level, in the order first measured.
    const std::vector<std::pair<int, float>>& PreviousSamples() const { return _previousSamples; }
    ZorGmFpsSampler& Sampler() { return _sampler; }
    const ZorbetLog::ZorLog& Log() const { return _log; }

    // The server's "qualitySetting" read as an integer: integers as they are, text and whole
    // floats when they read as one; none for anything else.
    static std::optional<int> ParseQualitySetting(const ZorbetUtils::JsonValue& value);

private:
    void OnGmInitialized(const ZorbetUtils::JsonDict& parameters, bool liveTuneEnabled);
    void LoadConfig();
    void ApplyConfig(int qualitySetting);
    bool CanBeTuned();
    void RecordSample(int qualitySetting, float averageFps);
    void Apply(int qualitySetting);
    void Final(int qualitySetting);
    Engine::Routine PerformanceReportRoutine(Engine::Liveness::Watch alive, int qualitySetting, int initialFps,
                                             int finalFps);

    ZorbetLog::ZorLog _log;
    bool _isTuningCompleted = false;
    int _enabledCache = -1;
    bool _enabledByGameSettings = false;
    LiveTuneSource _source = LiveTuneSource::None;
    int _receivedQualitySetting = 0;
    int _targetFps = 60;
    std::vector<std::pair<int, float>> _previousSamples;
    ZorGmFpsSampler _sampler;
    int _initialWidth = 0;
    int _initialHeight = 0;
    int _initialFps = -1;
    float _fpsOnPreviousSnapshot = -1;
    float _fpsOnLastSnapshot = -1;
    bool _waitingForApplyResult = false;
    bool _configApplied = false;
    int _previousQualitySetting = 10;
    int _currentQualitySetting = 10;
    Engine::Event<int> _qualitySettingsApplied;
    Engine::Event<int, int, LiveTuneSource> _tuningCompleted;
    Engine::Liveness _alive;
};

}  // namespace ZorbetGM
