// The level solver: plan enumeration, the perturbation set, and every shipped level played plan by
// plan with the real game (each level has a plan that wins and one that loses in at least 95 % of
// the human variants; the share of winning plans falls along the play order), and played fresh and
// after other levels in one process with the same outcome.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tools/LevelSolver.h"

namespace {

using Tools::LevelLayout;
using Tools::RopePlan;

LevelLayout Layout(int anchors, int budget, int placedRopes = 0, std::vector<int> occupied = {}) {
    LevelLayout l;
    for (int i = 0; i < anchors; ++i) {
        l.anchorNames.push_back("Anchor " + std::string(1, char('A' + i)));
        l.anchors.push_back({float(i), 0, 0});
        if (std::find(occupied.begin(), occupied.end(), i) == occupied.end()) l.freeAnchors.push_back(i);
    }
    for (int i = 0; i < placedRopes; ++i) l.placedRopes.push_back({"Rope " + std::to_string(i + 1), {0, 0, 0}, {1, 0, 0}, {}});
    l.budget = budget;
    return l;
}

TEST(PlanEnumeration, CountsAndShapeOfThePlans) {
    struct Case {
        int anchors, budget, placed;
        std::vector<int> occupied;
        size_t plans;
        size_t ropesPerPlan;
    };
    const std::vector<Case> cases = {
        {3, 1, 0, {}, 3, 1},      // any two of three
        {4, 2, 0, {}, 3, 2},      // the three ways to pair four anchors
        {6, 3, 0, {}, 15, 3},
        {8, 4, 0, {}, 105, 4},
        {5, 2, 0, {}, 15, 2},     // one anchor left out each time
        {4, 3, 0, {}, 3, 2},      // more budget than anchor pairs: as many ropes as fit
        {4, 1, 0, {1, 2}, 1, 1},  // anchors holding a rope are not free
        {3, 1, 1, {}, 6, 1},      // with and without cutting the pre-placed rope
        {3, 1, 2, {}, 12, 1},
        {1, 1, 1, {}, 1, 0},      // nothing to tie: the only plan is the cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.anchors << " anchors, budget " << c.budget << ", " << c.placed << " ropes");
        const LevelLayout layout = Layout(c.anchors, c.budget, c.placed, c.occupied);
        const std::vector<RopePlan> plans = Tools::EnumeratePlans(layout);
        ASSERT_EQ(plans.size(), c.plans);
        std::set<std::pair<std::vector<int>, std::vector<std::pair<int, int>>>> distinct;
        for (const RopePlan& p : plans) {
            EXPECT_EQ(p.ropes.size(), c.ropesPerPlan);
            std::set<int> used;
            for (auto [a, b] : p.ropes) {
                EXPECT_NE(a, b);
                EXPECT_TRUE(used.insert(a).second && used.insert(b).second) << "anchor used twice";
                for (int x : {a, b})
                    EXPECT_NE(std::find(layout.freeAnchors.begin(), layout.freeAnchors.end(), x), layout.freeAnchors.end());
            }
            EXPECT_TRUE(distinct.insert({p.cuts, p.ropes}).second) << "plan listed twice: " << p.Describe(layout);
        }
        // Plans without cuts come first, so the first winning plan is the simplest one.
        EXPECT_TRUE(plans.front().cuts.empty() || c.anchors < 2);
    }
    EXPECT_EQ(Tools::EnumeratePlans(Layout(3, 1, 2), false).size(), 3u);
}

TEST(PlanEnumeration, DescribesPlansByName) {
    const LevelLayout layout = Layout(4, 2, 1);
    EXPECT_EQ((RopePlan{{0}, {{0, 1}, {2, 3}}}).Describe(layout), "cut Rope 1, Anchor A - Anchor B, Anchor C - Anchor D");
    EXPECT_EQ(RopePlan{}.Describe(layout), "(nothing)");
}

TEST(PlayStyles, ThePerturbationSetCoversWhatPeopleDo) {
    const std::vector<Tools::PlayStyle> styles = Tools::RobustStyles();
    ASSERT_GE(styles.size(), 20u);  // at most one variant may fail for a 95 % share
    std::set<Tools::RenderClock> clocks;
    int after = 0;
    float minCut = 1, maxCut = 0, minAngle = 0, maxAngle = 0, minWait = 9, maxWait = 0;
    std::set<std::pair<float, float>> releases;
    for (int rope = 0; rope < 4; ++rope) {
        int forward = 0, backward = 0;
        for (const auto& s : styles) (s.reversed >> rope & 1u ? backward : forward)++;
        EXPECT_GE(forward, 5) << "rope " << rope;
        EXPECT_GE(backward, 5) << "rope " << rope;
    }
    for (const auto& s : styles) {
        if (!s.afterLevel) clocks.insert(s.clock);
        after += s.afterLevel;
        EXPECT_NE(s.clock, Tools::RenderClock::Step) << "the plain clock is the plain pass's";
        minCut = std::min(minCut, s.cutAt);
        maxCut = std::max(maxCut, s.cutAt);
        minAngle = std::min(minAngle, s.cutAngle);
        maxAngle = std::max(maxAngle, s.cutAngle);
        for (float w : {s.firstWait, s.wait}) {
            minWait = std::min(minWait, w);
            maxWait = std::max(maxWait, w);
        }
        for (int k = 0; k < Tools::PlayStyle::MaxRopes; ++k) {
            releases.insert({s.releaseAlong[k], s.releaseAcross[k]});
            // Inside the ring: the anchor's ring is drawn at radius 0.26 plus its line.
            EXPECT_LE(std::hypot(s.releaseAlong[k], s.releaseAcross[k]), 0.3f);
        }
    }
    EXPECT_EQ(clocks, (std::set<Tools::RenderClock>{Tools::RenderClock::Hz30, Tools::RenderClock::Hz60,
                                                    Tools::RenderClock::Hz144, Tools::RenderClock::Jittery}));
    EXPECT_GE(after, 2);
    EXPECT_FLOAT_EQ(minCut, 0.3f);
    EXPECT_FLOAT_EQ(maxCut, 0.7f);
    EXPECT_FLOAT_EQ(minAngle, -45.0f);
    EXPECT_FLOAT_EQ(maxAngle, 45.0f);
    EXPECT_FLOAT_EQ(minWait, 0.0f);
    EXPECT_FLOAT_EQ(maxWait, 2.0f);
    for (std::pair<float, float> p : {std::pair{0.2f, 0.0f}, {-0.2f, 0.0f}, {0.0f, 0.2f}, {0.0f, -0.2f}, {0.0f, 0.0f}})
        EXPECT_TRUE(releases.count(p)) << p.first << ", " << p.second;
    // The same set on every run.
    const std::vector<Tools::PlayStyle> again = Tools::RobustStyles();
    ASSERT_EQ(again.size(), styles.size());
    for (size_t i = 0; i < styles.size(); ++i) EXPECT_EQ(again[i].Describe(), styles[i].Describe());
}

TEST(PlacedRopes, PointsAlongTheRopeByLength) {
    Tools::PlacedRope r{"Rope", {9, 9, 0}, {0, 1, 0}, {{0, 0, 0}, {1, 0, 0}, {1, 3, 0}}};  // 1 right, then 3 up
    struct Case {
        float fraction;
        Engine::Vec3 point, dir;
    };
    for (const Case& c : std::vector<Case>{{0, {0, 0, 0}, {1, 0, 0}},
                                           {0.125f, {0.5f, 0, 0}, {1, 0, 0}},
                                           {0.5f, {1, 1, 0}, {0, 1, 0}},
                                           {1, {1, 3, 0}, {0, 1, 0}},
                                           {1.5f, {1, 3, 0}, {0, 1, 0}}}) {
        SCOPED_TRACE(c.fraction);
        Engine::Vec3 p, d;
        r.At(c.fraction, p, d);
        EXPECT_NEAR(p.x, c.point.x, 1e-5f);
        EXPECT_NEAR(p.y, c.point.y, 1e-5f);
        EXPECT_NEAR(d.x, c.dir.x, 1e-5f);
        EXPECT_NEAR(d.y, c.dir.y, 1e-5f);
    }
    Tools::PlacedRope bare{"Bare", {2, 3, 0}, {0, 1, 0}, {}};
    Engine::Vec3 p, d;
    bare.At(0.3f, p, d);
    EXPECT_FLOAT_EQ(p.x, 2);
    EXPECT_FLOAT_EQ(p.y, 3);
}

// Two reports of one level give the same results: the plans and their outcomes, the candidates
// the robust pass checked, and for each candidate played through, the outcome of every variant
// and so the robust shares and the plan to play.
void ExpectSameResults(const Tools::LevelReport& a, const Tools::LevelReport& b) {
    SCOPED_TRACE(a.Line() + " / " + b.Line());
    ASSERT_TRUE(a.loaded) << a.error;
    ASSERT_TRUE(b.loaded) << b.error;
    EXPECT_EQ(a.level, b.level);
    ASSERT_EQ(a.plans.size(), b.plans.size());
    for (size_t p = 0; p < a.plans.size(); ++p) {
        EXPECT_EQ(a.plans[p].Describe(a.layout), b.plans[p].Describe(b.layout));
        EXPECT_EQ(Tools::OutcomeName(a.outcomes[p]), std::string(Tools::OutcomeName(b.outcomes[p]))) << a.plans[p].Describe(a.layout);
    }
    EXPECT_EQ(a.plansWon, b.plansWon);
    EXPECT_EQ(a.firstWinning, b.firstWinning);
    ASSERT_EQ(a.robust.size(), b.robust.size());
    for (size_t c = 0; c < a.robust.size(); ++c) {
        const Tools::RobustCheck &x = a.robust[c], &y = b.robust[c];
        EXPECT_EQ(x.plan, y.plan);
        EXPECT_EQ(x.winning, y.winning);
        EXPECT_EQ(x.complete, y.complete) << a.plans[size_t(x.plan)].Describe(a.layout);
        if (!x.complete || !y.complete) continue;  // given up: how far it got depends on timing
        EXPECT_EQ(x.won, y.won);
        EXPECT_EQ(x.lost, y.lost);
        for (size_t v = 0; v < x.outcomes.size() && v < y.outcomes.size(); ++v)
            EXPECT_EQ(Tools::OutcomeName(x.outcomes[v]), std::string(Tools::OutcomeName(y.outcomes[v])))
                << a.plans[size_t(x.plan)].Describe(a.layout) << ", variant " << v;
    }
    EXPECT_EQ(a.robustWinner, b.robustWinner);
    EXPECT_EQ(a.robustLoser, b.robustLoser);
    EXPECT_DOUBLE_EQ(a.RobustWinShare(), b.RobustWinShare());
    EXPECT_DOUBLE_EQ(a.RobustLossShare(), b.RobustLossShare());
    EXPECT_EQ(a.BestPlan(), b.BestPlan());
}

TEST(LevelSolver, EndingEarlyGivesTheLevelsOwnJudgement) {
    // Every plan of a few levels with different hazards, judged by the level 5 s after the release
    // and ended as soon as the result is certain: the same outcomes, in fewer frames. Level_13
    // also under the robust pass, whose variants there include drags that miss the ring (the
    // figures are then never released) and wins with every enemy dead before the lunge.
    struct Case {
        std::vector<std::string> levels;
        bool robust;
    };
    long earlyFrames = 0, fullFrames = 0;
    for (const Case& c : {Case{{"Tutorial", "Level_3", "Level_12"}, false}, Case{{"Level_13"}, true}}) {
        Tools::SolveOptions options;
        options.robust = c.robust;
        options.endEarly = false;
        const std::vector<Tools::LevelReport> full = Tools::SolveLevels(c.levels, options);
        options.endEarly = true;
        const std::vector<Tools::LevelReport> early = Tools::SolveLevels(c.levels, options);
        ASSERT_EQ(full.size(), c.levels.size());
        ASSERT_EQ(early.size(), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); ++i) {
            ExpectSameResults(full[i], early[i]);
            EXPECT_LE(early[i].framesSimulated, full[i].framesSimulated) << c.levels[i];
            earlyFrames += early[i].framesSimulated;
            fullFrames += full[i].framesSimulated;
        }
    }
    EXPECT_LT(earlyFrames, fullFrames);
}

TEST(LevelSolver, TheRobustPassPlaysEveryVariantFromItsSnapshots) {
    // The first level (one figure over spikes, one rope to tie) under the whole perturbation set,
    // the after-another-level variants included: its winning plan wins and a losing plan loses
    // in every variant, and the plan to play is that winner.
    Tools::SolveOptions options;
    const Tools::LevelReport r = Tools::SolveLevel("Level_1", options);
    SCOPED_TRACE(r.Line());
    ASSERT_TRUE(r.loaded) << r.error;
    EXPECT_EQ(r.afterLevel, "Tutorial");
    ASSERT_GE(r.robustWinner, 0);
    ASSERT_GE(r.robustLoser, 0);
    const size_t variants = Tools::RobustStyles().size();
    for (int index : {r.robustWinner, r.robustLoser}) {
        const Tools::RobustCheck& c = r.robust[size_t(index)];
        EXPECT_TRUE(c.complete);
        EXPECT_EQ(size_t(c.played), variants);
        EXPECT_EQ(c.outcomes.size(), variants);
    }
    EXPECT_TRUE(r.RobustlyWinnable());
    EXPECT_TRUE(r.RobustlyLosable());
    EXPECT_DOUBLE_EQ(r.RobustWinShare(), 1.0);
    EXPECT_EQ(r.BestPlan(), r.robust[size_t(r.robustWinner)].plan);
    EXPECT_EQ(r.outcomes[size_t(r.BestPlan())], Tools::PlanOutcome::Won);
    EXPECT_NE(r.Line().find("robust share: best plan wins 20/20 (100%)"), std::string::npos);
}

TEST(LevelSolver, LevelsSolvedAtOnceGiveTheSameResultsAsOneAtATimeOnOneWorker) {
    // Two levels solved on one worker, one after the other, and at once sharing every core: the
    // same results, and the reports handed on in the order of the levels either way.
    const std::vector<std::string> levels = {"Level_1", "Level_3"};
    Tools::SolveOptions serial;
    serial.jobs = 1;
    serial.levelsAtOnce = 1;
    Tools::SolveOptions shared;  // every core
    shared.levelsAtOnce = 2;
    std::vector<std::string> order;
    const std::vector<Tools::LevelReport> one = Tools::SolveLevels(levels, serial);
    const std::vector<Tools::LevelReport> many =
        Tools::SolveLevels(levels, shared, [&](const Tools::LevelReport& r) { order.push_back(r.level); });
    EXPECT_EQ(order, levels);
    ASSERT_EQ(one.size(), levels.size());
    ASSERT_EQ(many.size(), levels.size());
    for (size_t k = 0; k < levels.size(); ++k) ExpectSameResults(one[k], many[k]);
}

// The parent of every process now running (from /proc).
std::map<pid_t, pid_t> Parents() {
    std::map<pid_t, pid_t> parents;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces, so read after its closing parenthesis.
        const size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && state != 'Z')
            parents[pid_t(std::stoi(name))] = pid_t(ppid);
    }
    return parents;
}

TEST(LevelSolver, APlanProcessKilledMidPlayIsReportedAsFailedAndTheRestArePlayed) {
    // The plain pass of a level with many plans on one worker; one plan process (a child of the
    // snapshot process, itself a child of the level process) is killed outright while it plays.
    // Its snapshot hears it end, reports that plan failed, and serves the remaining plans.
    Tools::SolveOptions options;
    options.jobs = 1;
    options.robust = false;
    // The watcher that kills is a process of its own: the solver forks, and a process that forks
    // while a second thread of it allocates can hand its children a held allocator lock (the
    // address sanitizer's allocator does), so the test's process keeps to one thread.
    const pid_t self = ::getpid();
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t watcher = ::fork();
    ASSERT_GE(watcher, 0);
    if (watcher == 0) {
        ::close(report[0]);
        pid_t killed = -1;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (killed < 0 && std::chrono::steady_clock::now() < until) {
            const std::map<pid_t, pid_t> parents = Parents();
            auto depth = [&](pid_t pid) {
                int d = 0;
                for (auto it = parents.find(pid); it != parents.end() && d < 8; it = parents.find(it->second), ++d)
                    if (it->second == self) return d + 1;
                return 0;
            };
            for (const auto& [pid, parent] : parents)
                if (depth(pid) == 3 && ::kill(pid, SIGKILL) == 0) {
                    killed = pid;
                    break;
                }
            if (killed < 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const bool sent = ::write(report[1], &killed, sizeof killed) == sizeof killed;
        ::_exit(sent ? 0 : 1);
    }
    ::close(report[1]);
    const Tools::LevelReport r = Tools::SolveLevel("Level_20", options);
    pid_t killed = -1;
    const bool heard = ::read(report[0], &killed, sizeof killed) == sizeof killed;
    ::close(report[0]);
    int status = 0;
    ::waitpid(watcher, &status, 0);
    ASSERT_TRUE(heard) << "the watcher process did not report";
    ASSERT_GT(killed, 0) << "no plan process was seen";
    ASSERT_TRUE(r.loaded) << r.error;
    int failed = 0, decided = 0;
    for (auto o : r.outcomes) {
        failed += o == Tools::PlanOutcome::Failed;
        decided += o == Tools::PlanOutcome::Won || o == Tools::PlanOutcome::Lost;
    }
    EXPECT_EQ(failed, 1) << r.Line();
    EXPECT_EQ(decided + failed, int(r.plans.size())) << r.Line();
}

TEST(LevelSolver, MissingLevelIsReportedByName) {
    Tools::SolveOptions options;
    options.jobs = 1;
    const Tools::LevelReport r = Tools::SolveLevel("Level_NoSuchLevel", options);
    EXPECT_FALSE(r.loaded);
    EXPECT_NE(r.error.find("Levels/Level_NoSuchLevel.json"), std::string::npos) << r.error;
    EXPECT_NE(r.Line().find("error"), std::string::npos);
}

// The shipped levels Level_1, Level_2, ... in play order.
std::vector<std::string> ShippedLevels() {
    std::vector<std::string> levels;
    for (int n = 1; std::filesystem::exists(std::filesystem::path(TW_ASSETS_DIR) / "Levels" / ("Level_" + std::to_string(n) + ".json")); ++n)
        levels.push_back("Level_" + std::to_string(n));
    return levels;
}

TEST(ShippedLevels, EveryLevelHasAWinningAndALosingPlanAndTheyGetHarder) {
    const std::vector<std::string> levels = ShippedLevels();
    ASSERT_GE(levels.size(), 30u);
    Tools::SolveOptions options;  // every core, several levels at once, the default frame budget
    // Every plan variant is played to the level's own judgement while it is watched as the early
    // end watches it: on every shipped level, ending early must decide as the level does.
    options.checkEarlyEnd = true;
    std::vector<double> shares;
    const std::vector<Tools::LevelReport> reports = Tools::SolveLevels(levels, options);
    ASSERT_EQ(reports.size(), levels.size());
    for (const Tools::LevelReport& r : reports) {
        const std::string& level = r.level;
        SCOPED_TRACE(r.Line());
        ASSERT_TRUE(r.loaded) << r.error;
        EXPECT_GE(r.layout.budget, 1);
        EXPECT_GE(r.layout.anchors.size(), 3u);
        EXPECT_LE(r.layout.anchors.size(), 8u);
        int won = 0, lost = 0, failed = 0;
        for (auto o : r.outcomes) {
            won += o == Tools::PlanOutcome::Won;
            lost += o == Tools::PlanOutcome::Lost;
            failed += o == Tools::PlanOutcome::Failed;
        }
        EXPECT_GE(won, 1) << level << ": no plan wins";
        EXPECT_GE(lost, 1) << level << ": no plan loses";
        EXPECT_EQ(failed, 0) << level << ": plan processes failed";
        for (const std::string& miss : r.earlyEndMisses) ADD_FAILURE() << level << ": " << miss;
        EXPECT_GT(r.earlyEndDecided, 0) << level << ": the early end never reached a verdict, so nothing was compared";
        EXPECT_EQ(won, r.plansWon);
        ASSERT_GE(r.firstWinning, 0);
        EXPECT_EQ(r.outcomes[r.firstWinning], Tools::PlanOutcome::Won);
        // The robust pass played its candidates under the variants without a failed process,
        // and the plan autoplay plays is the most robust winner, a winner of the plain pass too.
        ASSERT_FALSE(r.robust.empty());
        for (const Tools::RobustCheck& c : r.robust)
            for (auto o : c.outcomes) EXPECT_NE(o, Tools::PlanOutcome::Failed) << r.plans[c.plan].Describe(r.layout);
        ASSERT_GE(r.BestPlan(), 0);
        EXPECT_EQ(r.outcomes[r.BestPlan()], Tools::PlanOutcome::Won);
        for (const Tools::RobustCheck& c : r.robust)
            if (c.winning && c.complete) {
                EXPECT_LE(c.WinShare(), r.RobustWinShare());
            }
        // Proven under what people do: a winning plan that wins, and a losing plan that loses, in
        // at least RobustShareGoal of the variants.
        EXPECT_TRUE(r.RobustlyWinnable()) << level << ": no plan wins in " << Tools::RobustShareGoal * 100
                                          << " % of the variants";
        EXPECT_TRUE(r.RobustlyLosable()) << level << ": no plan loses in " << Tools::RobustShareGoal * 100
                                         << " % of the variants";
        shares.push_back(r.WinShare());
    }
    // Harder along the list: the first half's mean share of winning plans is above the second
    // half's, and so is the first third's above the last third's.
    auto mean = [&](size_t from, size_t to) {
        return std::accumulate(shares.begin() + long(from), shares.begin() + long(to), 0.0) / double(to - from);
    };
    const size_t n = shares.size();
    EXPECT_GT(mean(0, n / 2), mean(n / 2, n));
    EXPECT_GT(mean(0, n / 3), mean(n - n / 3, n));
}

// Every shipped level, played with its winning plan, ends the same whether it is the first level
// of the process or comes after others: won, and with every body where it was, bit for bit, at
// the judgement. Three chains through all the levels (forwards, backwards, and in steps of
// seven), each played in one process from level to level through the game-over panel, give
// every level three different levels before it and a history of many.
TEST(LevelHistory, EveryShippedLevelEndsTheSameFreshAndAfterOtherLevels) {
    const std::vector<std::string> levels = ShippedLevels();
    ASSERT_GE(levels.size(), 30u);
    const std::size_t n = levels.size();
    Tools::SolveOptions options;
    options.firstWinOnly = true;
    std::map<std::string, RopePlan> plans;
    for (const Tools::LevelReport& r : Tools::SolveLevels(levels, options)) {
        const std::string& level = r.level;
        ASSERT_TRUE(r.loaded) << level << ": " << r.error;
        ASSERT_GE(r.firstWinning, 0) << level << ": no plan wins when the level is played fresh";
        plans[level] = r.plans[r.firstWinning];
    }
    // Each level alone in a process (fresh), then the three chains.
    std::vector<Tools::LevelSequence> sequences;
    for (const std::string& level : levels) sequences.push_back({{level}, {plans[level]}});
    std::vector<std::vector<std::size_t>> orders(3);
    for (std::size_t i = 0; i < n; ++i) {
        orders[0].push_back(i);
        orders[1].push_back(n - 1 - i);
        orders[2].push_back((i * 7) % n);
    }
    for (const auto& order : orders) {
        Tools::LevelSequence s;
        // The chain starts with its last level, so that its first one comes after another too.
        for (std::size_t k = 0; k <= n; ++k) {
            const std::string& level = levels[order[(k + n - 1) % n]];
            s.levels.push_back(level);
            s.plans.push_back(plans[level]);
        }
        sequences.push_back(s);
    }
    const std::vector<Tools::SequenceResult> results = Tools::PlaySequences(sequences, options);
    ASSERT_EQ(results.size(), sequences.size());
    std::map<std::string, std::uint64_t> fresh;
    for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(Tools::OutcomeName(results[i].outcomes[0]), std::string("won")) << levels[i] << " fresh";
        EXPECT_NE(results[i].fingerprints[0], 0u) << levels[i] << " fresh";
        fresh[levels[i]] = results[i].fingerprints[0];
    }
    for (std::size_t c = n; c < sequences.size(); ++c)
        for (std::size_t k = 1; k < sequences[c].levels.size(); ++k) {
            const std::string& level = sequences[c].levels[k];
            const std::string where = level + " after " + sequences[c].levels[k - 1] + " (chain " +
                                      std::to_string(c - n) + ", " + std::to_string(k) + " levels played before it)";
            EXPECT_EQ(Tools::OutcomeName(results[c].outcomes[k]), std::string("won")) << where;
            EXPECT_EQ(results[c].fingerprints[k], fresh[level]) << where << ": the bodies ended elsewhere";
        }
}

}  // namespace
