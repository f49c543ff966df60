// tumblewick-solve: plays every rope plan of the named levels with the real game, headless, and
// prints per level the plans tried, the plans won, one winning plan and the time taken.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "tools/LevelSolver.h"

int main(int argc, char** argv) {
    CLI::App cli{"Plays every rope plan of each level headless and reports which ones win."};
    Tools::SolveOptions options;
    std::vector<std::string> levels;
    bool verbose = false;
    bool json = false;
    cli.add_option("--jobs", options.jobs, "worker processes (default: one per core)")->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", options.seed, "seed of the game's random numbers (default 1)");
    cli.add_option("--frames", options.frameBudget, "frames of 0.02 s per plan after input opens (default 700)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--jitter", options.heapJitter, "bytes set aside before each level boots (checks that outcomes do not hinge on memory layout)");
    cli.add_flag("--no-cuts", [&](std::int64_t) { options.withCuts = false; }, "never cut pre-placed ropes");
    cli.add_flag("--json", json, "one JSON object a line per level (the winning plan by anchor and rope names)");
    cli.add_flag("--verbose,-v", verbose, "print every plan and its outcome");
    cli.add_option("LEVEL", levels, "level names (\"Level_3\", \"3\" or \"Tutorial\")")->required();
    CLI11_PARSE(cli, argc, argv);

    const auto begin = std::chrono::steady_clock::now();
    int rc = 0;
    for (const auto& level : levels) {
        Tools::LevelReport r = Tools::SolveLevel(level, options);
        if (json) {
            nlohmann::json j{{"level", r.level}, {"loaded", r.loaded}, {"error", r.error}, {"plansTried", r.plansTried},
                             {"plansWon", r.plansWon}, {"seconds", r.seconds}, {"winning", nullptr}};
            if (r.firstWinning >= 0) {
                const Tools::RopePlan& p = r.plans[r.firstWinning];
                nlohmann::json cuts = nlohmann::json::array(), ropes = nlohmann::json::array();
                for (int c : p.cuts) cuts.push_back(r.layout.placedRopes.at(c).name);
                for (auto [a, b] : p.ropes) ropes.push_back({r.layout.anchorNames.at(a), r.layout.anchorNames.at(b)});
                j["winning"] = {{"cuts", cuts}, {"ropes", ropes}};
            }
            std::printf("%s\n", j.dump().c_str());
        } else {
            std::printf("%s\n", r.Line().c_str());
        }
        if (verbose)
            for (size_t i = 0; i < r.plans.size(); ++i)
                std::printf("  %-9s %s\n", Tools::OutcomeName(r.outcomes[i]), r.plans[i].Describe(r.layout).c_str());
        std::fflush(stdout);
        if (!r.loaded) rc = 2;
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (!json) std::printf("total: %zu levels, %.2f s\n", levels.size(), total);
    return rc;
}
