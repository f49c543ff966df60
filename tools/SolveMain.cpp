// tumblewick-solve: plays every rope plan of the named levels with the real game, headless, then
// the winning plans and some losing ones under the perturbation set of human ways to play, and
// prints per level the plans tried, the plans won, the robust share of the best winning plan and
// of a losing plan, the plan to play and the time taken.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/assets/AssetDatabase.h"
#include "tools/LevelSolver.h"

// Binds the command line to one SolveOptions, passes it with the level names to SolveLevels, and
// does its printing in the callback that receives each LevelReport. The callback also raises the
// exit code.
int main(int argc, char** argv) {
    CLI::App cli{"Plays every rope plan of each level headless and reports which ones win."};
    // CLI11 writes to a bound field only when its option is given, so the defaults are the ones
    // SolveOptions is constructed with.
    Tools::SolveOptions options;
    std::vector<std::string> levels;
    bool verbose = false;
    bool json = false;
    std::string assetsDir;
    cli.add_option("--jobs", options.jobs, "worker processes simulating at once (default: one per core it may use)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--levels-at-once", options.levelsAtOnce,
                   "levels in progress at once, sharing the workers (default: a few, by the number of jobs)")
        ->check(CLI::NonNegativeNumber);
    cli.add_option("--seed", options.seed, "seed of the game's random numbers (default 1)");
    // A budget of 700 frames at 0.02 s is 14 s of game time; zero is refused while parsing.
    cli.add_option("--frames", options.frameBudget, "frames of 0.02 s per plan after input opens (default 700)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--jitter", options.heapJitter, "bytes set aside before each level boots (checks that outcomes do not hinge on memory layout)");
    // The callback runs only when the flag is present. It ignores the count, so repeating the flag
    // changes nothing.
    cli.add_flag("--no-cuts", [&](std::int64_t) { options.withCuts = false; }, "never cut pre-placed ropes");
    cli.add_flag("--no-robust", [&](std::int64_t) { options.robust = false; },
                 "only the plain pass (every plan once, on the fixed step, on the ring centres)");
    cli.add_option("--candidates", options.robustCandidates,
                   "winning and losing plans the robust pass tries at most (default 3 each)")
        ->check(CLI::PositiveNumber);
    cli.add_option("--after", options.afterLevel,
                   "the level played before, for the variants played after another level (default: the one numbered lower)");
    cli.add_flag("--full-judgement", [&](std::int64_t) { options.endEarly = false; },
                 "wait for the level's own judgement 5 s after the release instead of ending a plan once its result is certain");
    cli.add_option("--assets-dir", assetsDir, "the game's assets folder (default: the one it was built with)");
    cli.add_flag("--check-early-end", options.checkEarlyEnd,
                 "play every plan to the level's own judgement and list each one where ending it early would have decided otherwise (exit code 1 when any)");
    cli.add_flag("--json", json, "one JSON object a line per level (the winning plan by anchor and rope names)");
    cli.add_flag("--verbose,-v", verbose, "print every plan and its outcome");
    cli.add_option("LEVEL", levels, "level names (\"Level_3\", \"3\" or \"Tutorial\")")->required();
    // Returns from main on a bad command line or on --help, so no level starts with half-read
    // options.
    CLI11_PARSE(cli, argc, argv);
    // Has to come before SolveLevels so that the levels are read from the chosen folder.
    if (!assetsDir.empty()) Engine::AssetDatabase::SetRoot(assetsDir);

    const auto begin = std::chrono::steady_clock::now();
    // Only ever rises: 0, then 1 for an early-end mismatch, then 2 for a level that did not load.
    // A mismatch after a failed load leaves it at 2.
    int rc = 0;
    Tools::SolveLevels(levels, options, [&](const Tools::LevelReport& r) {
        if (json) {
            nlohmann::json j{{"level", r.level}, {"loaded", r.loaded}, {"error", r.error}, {"plansTried", r.plansTried},
                             {"plansWon", r.plansWon}, {"seconds", r.seconds}, {"winning", nullptr},
                             {"robustWinShare", r.RobustWinShare()}, {"robustLossShare", r.RobustLossShare()}};
            // A negative index means there is no best plan, and "winning" then stays null.
            if (r.BestPlan() >= 0) {
                const Tools::RopePlan& p = r.plans[r.BestPlan()];
                // Created as arrays so that a plan without cuts or ropes prints [] instead of
                // null.
                nlohmann::json cuts = nlohmann::json::array(), ropes = nlohmann::json::array();
                // Plans store indices into the layout. Cuts {1} and ropes {(0, 2)} become the name
                // of placed rope 1 and one pair holding the names of anchors 0 and 2. An index
                // outside the layout throws from at().
                for (int c : p.cuts) cuts.push_back(r.layout.placedRopes.at(c).name);
                for (auto [a, b] : p.ropes) ropes.push_back({r.layout.anchorNames.at(a), r.layout.anchorNames.at(b)});
                j["winning"] = {{"cuts", cuts}, {"ropes", ropes}};
            }
            std::printf("%s\n", j.dump().c_str());
        } else {
            std::printf("%s\n", r.Line().c_str());
        }
        if (options.checkEarlyEnd)
            std::printf("  early end: a verdict in %d plan variants, %zu of them unlike the judgement\n", r.earlyEndDecided,
                        r.earlyEndMisses.size());
        for (const std::string& miss : r.earlyEndMisses) std::printf("  early end differs: %s\n", miss.c_str());
        if (!r.earlyEndMisses.empty() && rc == 0) rc = 1;
        if (verbose) {
            // Outcomes run parallel to plans, so one index serves both.
            for (size_t i = 0; i < r.plans.size(); ++i)
                std::printf("  %-9s %s\n", Tools::OutcomeName(r.outcomes[i]), r.plans[i].Describe(r.layout).c_str());
            // Position v in a check's outcomes refers to style v here, so both must keep the same
            // order.
            const std::vector<Tools::PlayStyle> styles = Tools::RobustStyles();
            for (const Tools::RobustCheck& c : r.robust) {
                std::printf("  robust: %s: won %d, lost %d of %d%s\n", r.plans[c.plan].Describe(r.layout).c_str(), c.won,
                            c.lost, c.played, c.complete ? "" : " (stopped once its result was clear)");
                // Undecided variants are left out, so this list can be shorter than the style
                // list.
                for (size_t v = 0; v < c.outcomes.size(); ++v)
                    if (c.outcomes[v] != Tools::PlanOutcome::Undecided)
                        std::printf("    %-9s %s\n", Tools::OutcomeName(c.outcomes[v]), styles[v].Describe().c_str());
            }
        }
        // Output to a pipe is block buffered; flushing shows each level as it finishes and leaves
        // no text for a forked process to inherit and print again.
        std::fflush(stdout);
        if (!r.loaded) rc = 2;
    });
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // Left out with --json, where a plain text summary would break line-by-line parsing.
    if (!json) std::printf("total: %zu levels, %.2f s\n", levels.size(), total);
    return rc;
}
