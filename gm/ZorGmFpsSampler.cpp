/*
 * Measures an average frame rate with a coroutine that adds values to a list it shares with the
 * sampler. TakeSample checks its arguments, empties the list and hands the task to the coroutine
 * controller; once the list is full, the task passes it through FilteredAverage and reports the
 * result. The task holds the list only weakly, so destroying the sampler ends it without a report.
 */
#include "gm/ZorGmFpsSampler.h"

#include <string>

#include "engine/time/Routine.h"
#include "engine/time/Time.h"
#include "foundation/CoroutineController.h"

namespace ZorbetGM {
namespace {

Engine::Routine SampleRoutine(std::weak_ptr<std::vector<float>> list, int count, int rate,
                              std::function<void(float)> onComplete) {
    for (;;) {
        {
            // The inner scope drops the strong reference before the wait; held across it, it would
            // keep the list alive after the sampler is gone.
            auto samples = list.lock();
            if (!samples) co_return;
            if (static_cast<int>(samples->size()) >= count) break;
        }
        co_yield Engine::WaitForSecondsRealtime(1.0 / rate);
        auto samples = list.lock();
        if (!samples) co_return;
        const float frame = Engine::Time::UnscaledDeltaTime();
        // A frame without duration has no rate; the next interval's frame is taken instead.
        if (frame > 0) samples->push_back(1.0f / frame);
    }
    auto samples = list.lock();
    if (!samples) co_return;
    const float average = ZorGmFpsSampler::FilteredAverage(*samples);
    if (onComplete) onComplete(average);
}

}  // namespace

ZorGmFpsSampler::ZorGmFpsSampler() : _log("ZorGmFpsSampler", ZorbetLog::DebugLevels::Info) {}
ZorGmFpsSampler::~ZorGmFpsSampler() = default;

float ZorGmFpsSampler::FilteredAverage(const std::vector<float>& samples) {
    // With 60, 60, 60 and 20 the mean is 50 and the deviation about 17.3, so 20 is dropped and the
    // result is 60. An empty list makes SkipOutliers throw.
    auto kept = SkipOutliers(samples, 1.0, [](float v) { return v; });
    // At least one value lies within one deviation of the mean; rounding aside, keep them all.
    if (kept.empty()) kept = samples;
    double sum = 0;
    for (float v : kept) sum += v;
    return static_cast<float>(sum / static_cast<double>(kept.size()));
}

void ZorGmFpsSampler::TakeSample(int sampleCount, int sampleRate, std::function<void(float)> onComplete) {
    if (sampleCount < 1 || sampleRate < 1) {
        _log.Error("A sample needs at least one value at a positive rate; count: " + std::to_string(sampleCount) +
                       ", rate: " + std::to_string(sampleRate),
                   "TakeSample");
        return;
    }
    _samples->clear();
    ZorbetCoroutine::CoroutineController::StartCoroutine(ZorbetCoroutine::RoutineKind(
        SampleRoutine(_samples, sampleCount, sampleRate, std::move(onComplete)), "ZorGmFpsSampler", "TakeSampleRoutine"));
}

}  // namespace ZorbetGM
