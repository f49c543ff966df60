// ZorGmFpsSampler: the average frame rate over a number of samples taken at a fixed rate of real
// time, outliers (values farther than one standard deviation from the mean) left out. A sample
// is the instantaneous frame rate, 1 / the unscaled duration of the frame it is taken in, so it
// follows the frame loop's clock (the system clock in the game, a manual clock in tests).
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "foundation/ZorLog.h"

namespace ZorbetGM {

class ZorGmFpsSampler {
public:
    ZorGmFpsSampler();
    ~ZorGmFpsSampler();
    ZorGmFpsSampler(const ZorGmFpsSampler&) = delete;
    ZorGmFpsSampler& operator=(const ZorGmFpsSampler&) = delete;

    // Clears the samples and starts the sampling task under its default key: `sampleCount`
    // values, one every 1 / `sampleRate` s of real time, then `onComplete(average)` with the
    // outliers left out. While a sampling task runs, a second call clears the list that task
    // fills and is refused by the scheduler (the key is taken). A count or rate below 1 is
    // refused with an error and `onComplete` is not called.
    void TakeSample(int sampleCount, int sampleRate, std::function<void(float)> onComplete);

    // The elements whose selected value lies within k population standard deviations of the
    // mean (a value exactly k deviations away is kept), in sequence order. The mean of an empty
    // sequence does not exist: throws std::invalid_argument.
    template <typename T, typename Selector>
    static std::vector<T> SkipOutliers(const std::vector<T>& sequence, double k, Selector selector) {
        if (sequence.empty()) throw std::invalid_argument("SkipOutliers: the sequence is empty");
        double sum = 0;
        for (const T& e : sequence) sum += static_cast<double>(selector(e));
        const double mean = sum / static_cast<double>(sequence.size());
        const double limit = k * StandardDeviation(sequence, selector);
        std::vector<T> kept;
        kept.reserve(sequence.size());
        for (const T& e : sequence)
            if (std::fabs(static_cast<double>(selector(e)) - mean) <= limit) kept.push_back(e);
        return kept;
    }

    // Population standard deviation (divided by the count); 0 for an empty sequence.
    template <typename T, typename Selector>
    static double StandardDeviation(const std::vector<T>& sequence, Selector selector) {
        if (sequence.empty()) return 0;
        double sum = 0;
        for (const T& e : sequence) sum += static_cast<double>(selector(e));
        const double mean = sum / static_cast<double>(sequence.size());
        double squares = 0;
        for (const T& e : sequence) {
            const double d = static_cast<double>(selector(e)) - mean;
            squares += d * d;
        }
        return std::sqrt(squares / static_cast<double>(sequence.size()));
    }

    // The mean of `samples` after SkipOutliers with k = 1.
    static float FilteredAverage(const std::vector<float>& samples);

    // The samples of the running (or last) measurement, in order.
    const std::vector<float>& Samples() const { return *_samples; }
    const ZorbetLog::ZorLog& Log() const { return _log; }

private:
    ZorbetLog::ZorLog _log;
    // Shared with the sampling task, which outlives neither the list nor this sampler's wish to
    // hear the result (it checks the list is still there).
    std::shared_ptr<std::vector<float>> _samples = std::make_shared<std::vector<float>>();
};

}  // namespace ZorbetGM
