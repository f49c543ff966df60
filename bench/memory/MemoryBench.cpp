// Memory over an autoplay run: starts the shipped game as a user would (`tumblewick --headless
// --autoplay --levels N` on a fresh data folder) and follows its resident set size (VmRSS in
// /proc) on a sampling thread every `--sample-ms` milliseconds (default 1), so that short rises
// while a level is built or torn down are seen; the kernel's own high-water mark (VmHWM) is read
// as well and the larger one is the peak. Per level it prints the RSS when the game reports the
// level, and the highest and the lowest sample since the report before (the lowest is the trough
// once the level before is gone and its pages are handed back, before this one is built up).
// Goal for 30 levels: a peak of at most 64 MB, and flat after the third level. Flat is judged on
// the trend, not on two single levels: the least-squares line through the figures from the third
// level on must rise by less than kFlatBandMb over that stretch, the spread a level's figure shows
// from run to run (levels differ in what they hold, and a sample falls a few milliseconds earlier
// or later in a level's teardown). The peer, in the same run: the process right after start-up,
// before the first level is played.
//
// With `--level NAME` the game starts at that level of the list and goes round it from there,
// so that what a level holds (later levels hold more) can be told from what playing many levels
// leaves behind: a figure that follows the level, not the count of levels played, is content.
//
//   bench_memory [--levels N] [--level NAME] [--game PATH] [--sample-ms MS]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A field of /proc/PID/status in kB (VmRSS, VmHWM), or -1.
long StatusKb(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
    return -1;
}

// Resident size from /proc/PID/statm (cheaper to read than status), in kB, or -1.
long StatmRssKb(int fd) {
    char buf[128];
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return -1;
    buf[n] = 0;
    long size = 0, resident = 0;
    if (std::sscanf(buf, "%ld %ld", &size, &resident) != 2) return -1;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

double Mb(long kb) { return double(kb) / 1024.0; }

// Flat means a fitted rise under this (MB). Repeated runs of one tree give fitted rises that
// spread over about 0.5 MB at the troughs (and about 1 MB at the level reports, one sample each
// taken while a level's end effects are live): a narrower band could not tell a flat tree from
// a rising one, a wider one would pass a rise of a megabyte.
constexpr double kFlatBandMb = 0.5;

// Rise of the least-squares line through `mb` over its whole stretch (slope times the steps).
double FittedRise(const std::vector<double>& mb) {
    const std::size_t n = mb.size();
    if (n < 2) return 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = double(i);
        sx += x, sy += mb[i], sxx += x * x, sxy += x * mb[i];
    }
    const double slope = (double(n) * sxy - sx * sy) / (double(n) * sxx - sx * sx);
    return slope * double(n - 1);
}

// Follows one process's RSS: the highest sample overall and since the last Cut().
class Sampler {
public:
    Sampler(pid_t pid, int periodMs) : _periodMs(periodMs) {
        _fd = open(("/proc/" + std::to_string(pid) + "/statm").c_str(), O_RDONLY | O_CLOEXEC);
        _thread = std::thread([this] { Run(); });
    }
    ~Sampler() { Stop(); }
    void Stop() {
        _stop = true;
        if (_thread.joinable()) _thread.join();
        if (_fd >= 0) close(_fd), _fd = -1;
    }
    // The highest and the lowest sample since the last call; starts a new interval.
    std::pair<long, long> Cut() {
        std::lock_guard lock(_mutex);
        return {std::exchange(_intervalMax, -1), std::exchange(_intervalMin, -1)};
    }
    long Peak() {
        std::lock_guard lock(_mutex);
        return _peak;
    }
    long Samples() const { return _samples; }

private:
    void Run() {
        while (!_stop && _fd >= 0) {
            const long kb = StatmRssKb(_fd);
            if (kb < 0) break;  // the process is gone
            {
                std::lock_guard lock(_mutex);
                _intervalMax = std::max(_intervalMax, kb);
                _intervalMin = _intervalMin < 0 ? kb : std::min(_intervalMin, kb);
                _peak = std::max(_peak, kb);
            }
            ++_samples;
            std::this_thread::sleep_for(std::chrono::microseconds(_periodMs * 1000));
        }
    }

    int _periodMs;
    int _fd = -1;
    std::atomic<bool> _stop{false};
    std::atomic<long> _samples{0};
    std::mutex _mutex;
    long _intervalMax = -1, _intervalMin = -1, _peak = -1;
    std::thread _thread;
};

struct LevelFigure {
    std::string name;
    long rssKb;      // when the game reported the level
    long highestKb;  // highest sample since the report before
    long lowestKb;   // lowest sample since the report before
};

// Lowest, highest and fitted rise of one figure over the levels from `first` on.
struct Trend {
    double low = 0, high = 0, rise = 0;
};
template <class Field>
Trend TrendOf(const std::vector<LevelFigure>& levels, std::size_t first, Field field) {
    std::vector<double> mb;
    for (std::size_t i = first; i < levels.size(); ++i) mb.push_back(Mb(field(levels[i])));
    Trend t;
    t.low = *std::min_element(mb.begin(), mb.end());
    t.high = *std::max_element(mb.begin(), mb.end());
    t.rise = FittedRise(mb);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    int levels = 30;
    int sampleMs = 1;
    std::string game = TW_GAME_PROGRAM;
    std::string startLevel;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--levels") && i + 1 < argc) levels = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) game = argv[++i];
        else if (!std::strcmp(argv[i], "--level") && i + 1 < argc) startLevel = argv[++i];
        else if (!std::strcmp(argv[i], "--sample-ms") && i + 1 < argc) sampleMs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_memory [--levels N] [--level NAME] [--game PATH] [--sample-ms MS]\n");
            return 2;
        }
    }
    char dirTemplate[] = "/tmp/tw-bench-memory-XXXXXX";
    if (!mkdtemp(dirTemplate)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string dataDir = dirTemplate;

    int out[2];
    if (pipe(out) != 0) {
        std::perror("pipe");
        return 1;
    }
    const std::string levelsArg = std::to_string(levels);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int devnull = open("/dev/null", O_WRONLY);
        if (devnull >= 0) dup2(devnull, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<const char*> args{game.c_str(), "--headless", "--autoplay", "--levels", levelsArg.c_str(),
                                      "--data-dir", dataDir.c_str()};
        if (!startLevel.empty()) args.insert(args.end(), {"--level", startLevel.c_str()});
        args.push_back(nullptr);
        execv(game.c_str(), const_cast<char* const*>(args.data()));
        _exit(127);
    }
    close(out[1]);
    std::FILE* lines = fdopen(out[0], "r");

    // The program image is in place once the game has exec'd; the sampler starts then.
    for (int i = 0; i < 500; ++i) {
        std::ifstream exe("/proc/" + std::to_string(pid) + "/cmdline");
        std::string cmd;
        std::getline(exe, cmd, '\0');
        if (cmd == game) break;
        usleep(1000);
    }
    Sampler sampler(pid, sampleMs);

    // After start-up: the game is running its first frames before it prints anything.
    usleep(300000);
    const long startKb = StatusKb(pid, "VmRSS");
    const long startHighestKb = sampler.Cut().first;

    std::vector<LevelFigure> perLevel;
    long hwmKb = -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, lines)) {
        std::string line = buf;
        if (line.rfind("autoplay:", 0) == 0) hwmKb = std::max(hwmKb, StatusKb(pid, "VmHWM"));
        if (line.rfind("Level_", 0) != 0) continue;
        const long rss = StatusKb(pid, "VmRSS");
        hwmKb = std::max(hwmKb, StatusKb(pid, "VmHWM"));
        const auto [highest, lowest] = sampler.Cut();
        perLevel.push_back({line.substr(0, line.find(' ')), rss, highest, lowest});
        std::printf("  %-16s rss %6.1f MB, since the last level highest %6.1f MB, lowest %6.1f MB\n",
                    perLevel.back().name.c_str(), Mb(rss), Mb(highest), Mb(lowest));
        std::fflush(stdout);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    sampler.Stop();
    std::fclose(lines);
    std::filesystem::remove_all(dataDir);

    if (perLevel.size() < 4) {
        std::printf("the game reported %zu levels (exit status %d): no figures\n", perLevel.size(), status);
        return 1;
    }
    // The third level played after the tutorial (or from the start level on).
    const std::size_t third = perLevel[0].name == "Level_Tutorial" ? 3 : 2;
    const Trend atReport = TrendOf(perLevel, third, [](const LevelFigure& f) { return f.rssKb; });
    const Trend troughs = TrendOf(perLevel, third, [](const LevelFigure& f) { return f.lowestKb; });
    const Trend highest = TrendOf(perLevel, third, [](const LevelFigure& f) { return f.highestKb; });
    const long peakKb = std::max(hwmKb, sampler.Peak());
    const bool flat = std::fabs(atReport.rise) < kFlatBandMb && std::fabs(troughs.rise) < kFlatBandMb;
    std::printf("autoplay of %zu levels (%s), %ld samples every %d ms: peak RSS %.1f MB (goal <= 64 MB; "
                "highest sample %.1f MB, kernel high-water mark %.1f MB)\n",
                perLevel.size(), third == 3 ? "tutorial included" : ("from " + perLevel[0].name).c_str(),
                sampler.Samples(), sampleMs, Mb(peakKb), Mb(sampler.Peak()), Mb(hwmKb));
    std::printf("from the third level on (goal: flat, a fitted rise under %.1f MB): at the level reports "
                "%.1f..%.1f MB, fitted rise %+.2f MB; troughs between levels %.1f..%.1f MB, fitted rise %+.2f MB; "
                "highest samples %.1f..%.1f MB, fitted rise %+.2f MB: %s\n",
                kFlatBandMb, atReport.low, atReport.high, atReport.rise, troughs.low, troughs.high, troughs.rise,
                highest.low, highest.high, highest.rise, flat ? "flat" : "not flat");
    std::printf("after start-up (peer) %.1f MB (highest sample %.1f MB)\n", Mb(startKb), Mb(startHighestKb));
    return 0;
}
