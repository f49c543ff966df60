/*
 * Searches for the quality level a device can hold, using average frame rates. After
 * initialization LoadConfig takes a stored level, the server's level or a quick measurement, and
 * levels reach listeners through SetQualitySetting, which clamps them and spots a level already
 * measured. From then on the game works in pairs: TakeSnapshot shifts a new average into the last
 * and previous frame-rate fields and sets a flag, and ApplyResult consumes the flag and either
 * picks the next level or ends the search through Final. Deferred callbacks hold a liveness watch,
 * since they can outlive the tuner.
 */
#include "gm/ZorGmLiveTune.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>

#include "engine/platform/HttpClient.h"
#include "engine/platform/PreferencesStore.h"
#include "engine/render/Screen.h"
#include "engine/time/Time.h"
#include "foundation/CoroutineController.h"
#include "foundation/InternetConnectionController.h"
#include "gm/ZorGm.h"
#include "gm/ZorGmHelper.h"

namespace ZorbetGM {

const char* ToString(LiveTuneSource source) {
    switch (source) {
        case LiveTuneSource::None: return "None";
        case LiveTuneSource::Remote: return "Remote";
        case LiveTuneSource::Runtime: return "Runtime";
    }
    return "None";
}

namespace {

Engine::PreferencesStore& Prefs() { return Engine::PreferencesStore::Main(); }

std::string F(float v) { return ZorGmHelper::FormatInvariant(v); }

// Out-of-range levels are pulled to the nearest bound: 0 becomes 1 and 14 becomes 10.
int Clamp(int level) { return std::clamp(level, ZorGmLiveTune::MinQuality, ZorGmLiveTune::MaxQuality); }

// A frame rate as a whole number, as the engine's frame-rate target takes it.
int Truncate(float fps) {
    // Casting NaN or infinity to int is undefined in C++, so such an average counts as 0.
    if (!std::isfinite(fps)) return 0;
    // The cast cuts the fraction, so 59.9 gives 59. The bound is half the int maximum because the
    // maximum itself rounds up to 2^31 as a float, which no longer fits an int.
    return static_cast<int>(std::clamp(fps, 0.0f, static_cast<float>(std::numeric_limits<int>::max() / 2)));
}

}  // namespace

ZorGmLiveTune::ZorGmLiveTune() : _log("ZorGmLiveTune", ZorbetLog::DebugLevels::Debug) {
    Engine::Liveness::Watch alive = _alive;
    ZorGm::DoAfterInitialized([this, alive](const GmParameters& parameters, const ZorGmGameSettings& settings) {
        if (!alive.Alive()) return;
        OnGmInitialized(parameters, settings.LiveTuneEnabled());
    });
}

ZorGmLiveTune::~ZorGmLiveTune() = default;

// 7, 7.0 and "7" all give 7, while 7.5, "7x" and an empty text give none. The range 1 to 10 is not
// checked here; SetQualitySetting clamps later.
std::optional<int> ZorGmLiveTune::ParseQualitySetting(const ZorbetUtils::JsonValue& value) {
    std::int64_t n = 0;
    if (value.IsInteger()) {
        n = value.AsInteger();
    } else if (value.IsFloat()) {
        const double d = value.AsFloat();
        if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
        n = static_cast<std::int64_t>(d);
    } else if (value.IsString()) {
        const std::string& s = value.AsString();
        std::size_t used = 0;
        try {
            n = std::stoll(s, &used);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        // stoll stops quietly at the first character it can't use, so "7x" would pass as 7 without
        // this length check.
        if (used != s.size()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(n);
}

bool ZorGmLiveTune::IsLiveTuneEnabled() {
    // -1 means the device override has not been read yet; 0 and 1 are its known values. A missing
    // key counts as 1, so the game setting alone decides then.
    if (_enabledCache == -1) {
        if (!Prefs().HasKey(LiveTuneEnabledKey)) {
            _enabledCache = 1;
            return _enabledByGameSettings;
        }
        _enabledCache = Prefs().GetInt(LiveTuneEnabledKey) != 0 ? 1 : 0;
    }
    return _enabledCache == 1 && _enabledByGameSettings;
}

// Changes the device override only. With the game setting off, IsLiveTuneEnabled stays false even
// after enabling here.
void ZorGmLiveTune::SetIsLiveTuneEnabled(bool enabled) {
    _enabledCache = enabled ? 1 : 0;
    Prefs().SetInt(LiveTuneEnabledKey, _enabledCache);
}

void ZorGmLiveTune::OnGmInitialized(const ZorbetUtils::JsonDict&, bool liveTuneEnabled) {
    // Must be set before the check below, which combines it with the device override.
    _enabledByGameSettings = liveTuneEnabled;
    if (!IsLiveTuneEnabled()) return;
    // Taken before LoadConfig can apply a level, because listeners may scale the resolution from
    // these values.
    _initialWidth = Engine::Screen::PixelWidth();
    _initialHeight = Engine::Screen::PixelHeight();
    _source = LiveTuneSource::None;
    Engine::Liveness::Watch alive = _alive;
    ZorbetCoroutine::CoroutineController::DoAfterFixedUpdate([this, alive] {
        if (alive.Alive()) LoadConfig();
    });
}

void ZorGmLiveTune::LoadConfig() {
    if (Prefs().HasKey(QualitySettingKey)) {
        const int stored = Prefs().GetInt(QualitySettingKey, -1);
        // A negative stored value is treated like a missing one and falls through to the other
        // sources.
        if (stored >= 0) {
            // Marked complete before the level is applied: a stored level is final, so CanBeTuned
            // and ApplyResult refuse from here on.
            _isTuningCompleted = true;
            _receivedQualitySetting = stored;
            _log.Debug("Local Config will be applied. QualitySetting: " + std::to_string(stored));
            ApplyConfig(stored);
            _configApplied = true;
            return;
        }
    }
    // Without a connection the server's level is not waited for; the device is measured instead.
    if (!ZorbetUtils::InternetConnectionController::HasConnection()) {
        QuickTune();
        return;
    }
    Engine::Liveness::Watch alive = _alive;
    ZorGm::DoAfterInitialized([this, alive](const GmParameters& parameters, const ZorGmGameSettings&) {
        if (!alive.Alive()) return;
        auto it = parameters.find(QualitySettingKey);
        std::optional<int> level;
        if (it == parameters.end()) {
            _log.Debug("Server did NOT return any QualitySetting");
        } else if (!(level = ParseQualitySetting(it->second))) {
            _log.Error("Server returned MALFORMED QualitySetting");
        }
        // A missing level and a malformed one differ only in the log; both lead to a measurement.
        if (!level) {
            _configApplied = false;
            QuickTune();
            return;
        }
        _source = LiveTuneSource::Remote;
        _receivedQualitySetting = *level;
        _log.Debug("Received QualitySetting from Server. QualitySetting: " + std::to_string(*level));
        ApplyConfig(*level);
        // Makes ApplyResult wait for a second snapshot before it judges a level that came from
        // outside.
        _configApplied = true;
    });
}

void ZorGmLiveTune::ApplyConfig(int qualitySetting) {
    _log.Info("Config will be applied. QualitySetting: " + std::to_string(qualitySetting));
    SetQualitySetting(qualitySetting);
}

bool ZorGmLiveTune::CanBeTuned() {
    if (!IsLiveTuneEnabled()) {
        _log.Debug("LiveTune is DISABLED");
        return false;
    }
    if (_isTuningCompleted) {
        _log.Debug("Tuning is already completed");
        return false;
    }
    // A new snapshot would overwrite the frame rates that ApplyResult has not used yet.
    if (_waitingForApplyResult) {
        _log.Warning("There is unapplied results. Snapshot will NOT be taken");
        return false;
    }
    return true;
}

void ZorGmLiveTune::QuickTune() {
    if (!CanBeTuned()) return;
    _log.Debug("QuickTune is started. Taking sample");
    Engine::Liveness::Watch alive = _alive;
    _sampler.TakeSample(QuickTuneSampleCount, QuickTuneSampleRate, [this, alive](float average) {
        if (!alive.Alive()) return;
        // Recorded before any level change, so the average is filed under the level it was
        // measured at.
        RecordSample(_currentQualitySetting, average);
        // Above 75 percent of the target, 45 FPS for a target of 60, the current level stays and
        // no event is raised.
        if (average / static_cast<float>(_targetFps) > 0.75f) {
            _log.Debug("Average FPS: " + F(average) + ", No need to QuickTune!");
            return;
        }
        _initialFps = Truncate(average);
        // Maps the share of the target linearly onto levels 1 to 10. With a target of 60, an
        // average of 20 gives 20 * 9 / 60 + 1 = 4, and 0 gives 1.
        const int level = Clamp(ZorGmHelper::RoundHalfEven(static_cast<double>(average) * 9.0 / _targetFps + 1.0));
        _log.Debug("QuickTune is finished. Average FPS: " + F(average) + ", QualitySetting: " + std::to_string(level));
        SetQualitySetting(level);
    });
}

// The sampler takes a number of samples, so 5 seconds become 50 samples at 10 a second. The result
// only waits in the fields until ApplyResult is called.
void ZorGmLiveTune::TakeSnapshot(int duration) {
    if (!CanBeTuned()) return;
    _log.Debug("Taking Snapshot");
    Engine::Liveness::Watch alive = _alive;
    _sampler.TakeSample(duration * SampleRate, SampleRate, [this, alive](float average) {
        if (!alive.Alive()) return;
        _log.Debug("## Average FPS: " + F(average));
        RecordSample(_currentQualitySetting, average);
        // The last frame rate is still -1 before the first snapshot. The initial FPS is filled
        // here only if QuickTune did not already set it, so the report carries the first rate
        // kept.
        if (_fpsOnLastSnapshot < FLT_MIN && _initialFps == -1) {
            _initialFps = Truncate(average);
            _log.Debug("Initial FPS: " + std::to_string(_initialFps));
        }
        _waitingForApplyResult = true;
        // The old value has to move before the new average overwrites it; ApplyResult compares the
        // two.
        _fpsOnPreviousSnapshot = _fpsOnLastSnapshot;
        _fpsOnLastSnapshot = average;
    });
}

// Keeps the first average for each level. A repeated measurement still updates the snapshot fields
// but not this list, from which the best sample is chosen.
void ZorGmLiveTune::RecordSample(int qualitySetting, float averageFps) {
    for (const auto& [level, fps] : _previousSamples) {
        if (level == qualitySetting) {
            _log.Warning("Sample is ALREADY recorded");
            return;
        }
    }
    _previousSamples.emplace_back(qualitySetting, averageFps);
}

void ZorGmLiveTune::ApplyResult() {
    if (_isTuningCompleted) {
        _log.Debug("Tuning is already completed");
        return;
    }
    if (!_waitingForApplyResult) {
        _log.Debug("No Snapshot to Apply");
        return;
    }
    const float last = _fpsOnLastSnapshot;
    const float prev = _fpsOnPreviousSnapshot;
    // After an applied config one snapshot has nothing to be compared with. Clearing the flag lets
    // the next TakeSnapshot run, and this average then becomes the previous one.
    if (_configApplied && prev < 0) {
        _log.Debug("Config applied but previous snapshot is NOT available. Wait for next capture.");
        _waitingForApplyResult = false;
        return;
    }
    _waitingForApplyResult = false;
    const int cur = _currentQualitySetting;
    const int prevQ = _previousQualitySetting;
    // Slow devices aim for 30 instead of 60: at 20 FPS or less on any level, or at 40 or less on
    // level 5 or below. Nothing here raises the target again.
    if (last <= MinimumInitialFpsLimit || (cur <= 5 && last <= 2 * MinimumInitialFpsLimit)) _targetFps = 30;

    const float fpsToTarget = last / static_cast<float>(_targetFps);
    // The change is a share of the target: from 30 to 45 FPS with a target of 60 gives 0.25.
    // Without an earlier snapshot prev is -1, so the first result looks like a large gain.
    const double increase = (static_cast<double>(last) - prev) / _targetFps;
    std::ostringstream line;
    line << "FpsToTarget: " << F(fpsToTarget) << ",\nIncreaseInLastTry: " << ZorGmHelper::FormatInvariant(static_cast<float>(increase))
         << ",\nFpsOnPreviousSnapshot: " << F(prev) << ",\nCurrentQualitySetting: " << cur;
    _log.Debug(line.str());

    // Halfway between the last two levels, such as 7 between 10 and 4. When it equals the current
    // level there is nothing between them, and the branches below move one level instead.
    const int middle = ZorGmHelper::RoundHalfEven((prevQ + cur) * 0.5);
    const double toTarget = fpsToTarget;
    // A jump from 20 to 58 FPS at target 60 is a gain of 0.63, a sign that quality was cut further
    // than needed. The prev test keeps out the false gain of a first snapshot.
    if (fpsToTarget > 0.9f && toTarget > 0.95 && increase > 0.3 && prev >= 0) {
        _log.Debug("Target FPS is reached. But There was too big difference try higher value");
        SetQualitySetting(middle == cur ? cur + 1 : middle);
    } else if (fpsToTarget > 0.9f) {
        _log.Debug("Target FPS is reached");
        Final(cur);
    } else if (std::fabs(increase) < 0.05) {
        // With a target of 60 this means a change of less than 3 FPS, so further steps are not
        // expected to help.
        _log.Debug("Nothing changed on last try, stay! targetFrameRate:" + F(last));
        Final(cur);
    } else if (increase < -0.2) {
        // A loss of more than 12 FPS at target 60 goes halfway back, or one level down when
        // nothing lies between.
        _log.Debug("Gone too bad, try lower value");
        SetQualitySetting(middle == cur ? cur - 1 : middle);
    } else if (increase < -0.05) {
        _log.Debug("Gone a little bad, go back and stay");
        SetQualitySetting(prevQ);
        // Coming back to a measured level finalizes already; otherwise stay where that left it.
        if (!_isTuningCompleted) Final(_currentQualitySetting);
    } else {
        _log.Debug("Got better");
        // Still short of the target, so go at least one level down. At 40 FPS, target 60 and level
        // 7, the formula gives 7 and the minimum makes it 6.
        const int candidate = Clamp(ZorGmHelper::RoundHalfEven(static_cast<double>(last) * 9.0 / _targetFps + 1.0));
        SetQualitySetting(std::min(candidate, cur - 1));
    }
}

void ZorGmLiveTune::SetQualitySetting(int qualitySetting) {
    int level = Clamp(qualitySetting);
    // Applying the same level again raises the event but leaves the previous level alone, so the
    // next comparison in ApplyResult keeps its meaning.
    if (level == _currentQualitySetting) {
        Apply(_currentQualitySetting);
        return;
    }
    bool finalize = false;
    // Asking for a level that was measured before means the search is going round. With samples
    // 10: 22 FPS, 6: 41 and 8: 35, a request for 10 ends at level 6. On a tie the level measured
    // first wins.
    for (const auto& [measured, fps] : _previousSamples) {
        if (measured != level) continue;
        _log.Debug("We are in a loop, choose best sample and continue");
        auto best = _previousSamples.front();
        for (const auto& entry : _previousSamples)
            if (entry.second > best.second) best = entry;
        _log.Debug("## BEST SAMPLE: QualitySetting: " + std::to_string(best.first) + ", FPS: " + F(best.second));
        level = best.first;
        // Final reads this field for the reported and capped frame rate, so it must match the
        // chosen sample.
        _fpsOnLastSnapshot = best.second;
        finalize = true;
        // The level has changed by now; going on would compare the remaining samples with the new
        // one.
        break;
    }
    _log.Debug("Set QualitySetting: " + std::to_string(level));
    _previousQualitySetting = _currentQualitySetting;
    _currentQualitySetting = level;
    Apply(level);
    // Has to follow Apply, which sets the general target frame rate that Final replaces with the
    // measured one.
    if (finalize) Final(level);
}

void ZorGmLiveTune::Apply(int qualitySetting) {
    Engine::Time::SetTargetFrameRate(_targetFps);
    Engine::Screen::SetVSyncCount(0);
    _qualitySettingsApplied.Raise(qualitySetting);
}

void ZorGmLiveTune::Final(int qualitySetting) {
    // Set before the event is raised, so a handler that asks for another snapshot is turned away.
    _isTuningCompleted = true;
    _log.Info("Best value for Quality Setting is: " + std::to_string(qualitySetting) +
              ", best FPS available: " + F(_fpsOnLastSnapshot));
    // LoadConfig finds this on the next run and skips both the server's level and measuring.
    Prefs().SetInt(QualitySettingKey, qualitySetting);
    // The game is then capped at the rate it reached: an average of 57.8 sets the target to 57.
    const int finalFps = Truncate(_fpsOnLastSnapshot);
    Engine::Time::SetTargetFrameRate(finalFps);
    // The source stays Remote only if the search ended on exactly the level received. A received
    // 14 is applied as 10, so it counts as Runtime.
    if (_receivedQualitySetting != qualitySetting) _source = LiveTuneSource::Runtime;
    ReportPerformance(qualitySetting, _initialFps, finalFps);
    _tuningCompleted.Raise(qualitySetting, finalFps, _source);
}

void ZorGmLiveTune::ReportPerformance(int qualitySetting, int initialFps, int finalFps) {
    ZorbetCoroutine::CoroutineController::StartCoroutine(ZorbetCoroutine::RoutineKind(
        PerformanceReportRoutine(_alive, qualitySetting, initialFps, finalFps), "ZorGmLiveTune", "PerformanceReport"));
}

Engine::Routine ZorGmLiveTune::PerformanceReportRoutine(Engine::Liveness::Watch alive, int qualitySetting, int initialFps,
                                                        int finalFps) {
    if (!alive.Alive()) co_return;  // the tuner went before the task's first step
    if (!ZorGm::IsInitialized() || !ZorGm::Config()) {
        _log.Error("ZorGm is NOT Initialized yet!");
        co_return;
    }
    const ZorGmConfig& config = *ZorGm::Config();
    std::ostringstream line;
    line << "PerformanceReport:\nplayerId:" << ZorGm::PlayerId() << "\ngameId: " << config.GameId()
         << "\nqualitySetting: " << qualitySetting << "\ninitialFps: " << initialFps << "\nfinalFps: " << finalFps;
    _log.Debug(line.str());
    Engine::WebForm form = ZorGm::CreateRequest();
    form.AddField("deviceModel", config.DeviceModel());
    form.AddField("deviceOs", config.DeviceOs());
    form.AddField("qualitySetting", qualitySetting);
    form.AddField("initialFps", initialFps);
    form.AddField("finalFps", finalFps);
    auto request = Engine::HttpRequest::Post(ZorGm::ZorGmTrackerUrl + "/performance", std::move(form));
    request->SetChunkedTransfer(false);
    request->SetUseHttpContinue(false);
    auto done = co_await request;
    // The tuner may be destroyed while the request is under way, so no member, not even the log,
    // may be touched before this check.
    if (!alive.Alive()) co_return;
    if (done->ResponseCode() != 200) {
        _log.Error("Performance report REJECTED! responseCode: " + std::to_string(done->ResponseCode()) +
                   " errorCode: " + done->Text());
        co_return;
    }
    std::optional<ZorbetUtils::JsonDict> result;
    if (ZorGmHelper::GetServerResult(done->Text(), result)) _log.Info("Performance report is sent!");
}

}  // namespace ZorbetGM
