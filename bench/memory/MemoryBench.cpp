// Memory over an autoplay run: starts the shipped game as a user would (`tumblewick --headless
// --autoplay --levels N` on a fresh data folder), reads the resident set size of the process
// (VmRSS in /proc) each time it reports a level, and its peak (VmHWM) before it quits. Goal for
// 30 levels: a peak of at most 64 MB, and flat after the third level. The peer, in the same
// run: the process right after start-up, before the first level is played.
//
//   bench_memory [--levels N] [--game PATH]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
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

double Mb(long kb) { return double(kb) / 1024.0; }

}  // namespace

int main(int argc, char** argv) {
    int levels = 30;
    std::string game = TW_GAME_PROGRAM;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--levels") && i + 1 < argc) levels = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) game = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_memory [--levels N] [--game PATH]\n");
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
        execl(game.c_str(), game.c_str(), "--headless", "--autoplay", "--levels", levelsArg.c_str(), "--data-dir",
              dataDir.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::FILE* lines = fdopen(out[0], "r");

    // After start-up: the game is running its first frames before it prints anything.
    long startKb = -1;
    for (int i = 0; i < 200 && startKb < 0; ++i) {
        usleep(10000);
        startKb = StatusKb(pid, "VmRSS");
    }
    usleep(300000);
    startKb = std::max(startKb, StatusKb(pid, "VmRSS"));

    std::vector<std::pair<std::string, long>> perLevel;
    long peakKb = -1;
    char buf[512];
    while (std::fgets(buf, sizeof buf, lines)) {
        std::string line = buf;
        if (line.rfind("Level_", 0) != 0) continue;
        const long rss = StatusKb(pid, "VmRSS");
        peakKb = std::max(peakKb, StatusKb(pid, "VmHWM"));
        perLevel.push_back({line.substr(0, line.find(' ')), rss});
        std::printf("  %-16s rss %6.1f MB\n", perLevel.back().first.c_str(), Mb(rss));
        std::fflush(stdout);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::fclose(lines);
    std::filesystem::remove_all(dataDir);

    if (perLevel.size() < 4) {
        std::printf("the game reported %zu levels (exit status %d): no figures\n", perLevel.size(), status);
        return 1;
    }
    long low = perLevel[3].second, high = perLevel[3].second;
    for (std::size_t i = 3; i < perLevel.size(); ++i) {
        low = std::min(low, perLevel[i].second);
        high = std::max(high, perLevel[i].second);
    }
    std::printf("autoplay of %zu levels (tutorial included): peak RSS %.1f MB (goal <= 64 MB); RSS from the third "
                "list level on %.1f..%.1f MB, growth %.1f MB (goal: flat); after start-up (peer) %.1f MB\n",
                perLevel.size(), Mb(peakKb), Mb(low), Mb(high), Mb(perLevel.back().second - perLevel[3].second),
                Mb(startKb));
    return 0;
}
