// Timing samples of the benchmark programs: the clock they are read from and the percentiles
// the programs print.
#pragma once

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <vector>

namespace Bench {

// CPU seconds of the calling thread: on a shared machine it leaves out the time other processes
// held the core, which wall time would count against the code measured.
inline double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The p-quantile (p in 0..1) of `values`, nearest rank; 0 when there are none.
inline double Percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t last = values.size() - 1;
    return values[std::min(last, static_cast<std::size_t>(p * double(last) + 0.5))];
}

// The p-quantile of samples taken in seconds, in milliseconds.
inline double PercentileMs(const std::vector<double>& seconds, double p) { return Percentile(seconds, p) * 1e3; }

// One series of samples, in the unit its owner pushes.
struct Samples {
    std::vector<double> values;
    double Percentile(double p) const { return Bench::Percentile(values, p); }
};

}  // namespace Bench
