// The folders' dependency order, read from the #include lines of every source file: nothing low
// includes anything high. The order, from the bottom:
//   engine/*                         (the engine includes nothing above it)
//   foundation                       engine
//   gm, navigation                   foundation, engine
//   bridges                          gm, foundation, engine
//   game/stats → input → ragdolls → ropes → screens → flow
//                                    the game folders before it, and everything below the game
//   tools, app                       on top (app may also use tools)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reduces both ends of a quoted include to a folder key and checks the pair against one rule.
// FolderOf makes the keys from the including file's path and from the included path, and
// MayInclude judges them, asking GameRank only when both lie under game/. Two tests pin these
// helpers with fixed cases; the last one walks the source tree with them and gathers every
// violation before it fails.
const std::vector<std::string> kGameOrder = {"game/stats", "game/input",   "game/ragdolls",
                                             "game/ropes", "game/screens", "game/flow"};
// FolderOf recognises these names and the tree walk visits them, so a top folder left out is
// neither scanned nor checked as an include target. A new one also needs its own branch in
// MayInclude.
const std::vector<std::string> kTopFolders = {"engine", "foundation", "navigation", "gm",
                                              "bridges", "game", "tools", "app"};

// The folder a path of ours belongs to ("engine/physics/Rigidbody.h" → "engine/physics",
// "gm/ZorGm.h" → "gm"); none for a path outside our folders (a library's header).
std::optional<std::string> FolderOf(const std::string& path) {
    // A bare name such as "imgui.h" has no folder, so the scan lets an include written that way
    // pass.
    const auto slash = path.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::string top = path.substr(0, slash);
    if (std::find(kTopFolders.begin(), kTopFolders.end(), top) == kTopFolders.end()) return std::nullopt;
    if (top == "engine" || top == "game") {
        // These two are split one level down, and anything deeper folds into that level. A file
        // lying directly in engine/ or game/ has no second slash and yields none, so the scan
        // skips it.
        const auto second = path.find('/', slash + 1);
        if (second == std::string::npos) return std::nullopt;
        return path.substr(0, second);
    }
    return top;
}

// The position in kGameOrder, from 0 for game/stats to 5 for game/flow, or -1 for a game folder
// not listed there.
int GameRank(const std::string& folder) {
    const auto it = std::find(kGameOrder.begin(), kGameOrder.end(), folder);
    return it == kGameOrder.end() ? -1 : static_cast<int>(it - kGameOrder.begin());
}

// Searching backwards from position 0 can match only at the very start, so the rest of the string
// is not searched.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// Whether a file in folder `from` may include a header of folder `to`.
bool MayInclude(const std::string& from, const std::string& to) {
    // Comes before the rank check, so even an unlisted game folder may include its own headers.
    if (from == to) return true;
    const bool toEngine = StartsWith(to, "engine/");
    if (StartsWith(from, "engine/")) return toEngine;
    if (from == "foundation") return toEngine;
    if (from == "gm" || from == "navigation") return toEngine || to == "foundation";
    if (from == "bridges") return toEngine || to == "foundation" || to == "gm";
    if (StartsWith(from, "game/")) {
        if (StartsWith(to, "game/")) {
            const int fromRank = GameRank(from), toRank = GameRank(to);
            // The target must rank strictly lower: game/ropes (3) may include game/ragdolls (2)
            // but not game/screens (4). Without the check on toRank, an unlisted target's -1 would
            // count as below every listed folder and be allowed.
            return fromRank >= 0 && toRank >= 0 && toRank < fromRank;
        }
        return toEngine || to == "foundation" || to == "gm" || to == "navigation" || to == "bridges";
    }
    if (from == "tools") return to != "app";
    if (from == "app") return true;
    // A folder with no branch above may include only itself.
    return false;
}

TEST(IncludeOrderTest, TheRuleFollowsTheOrder) {
    struct Case {
        const char* from;
        const char* to;
        bool allowed;
    };
    const Case cases[] = {
        {"engine/physics", "engine/core", true},   {"engine/core", "foundation", false},
        {"engine/ui", "game/screens", false},      {"foundation", "engine/time", true},
        {"foundation", "gm", false},               {"gm", "foundation", true},
        {"gm", "navigation", false},               {"navigation", "gm", false},
        {"navigation", "foundation", true},        {"bridges", "gm", true},
        {"bridges", "navigation", false},          {"gm", "bridges", false},
        {"game/stats", "foundation", true},        {"game/stats", "game/input", false},
        {"game/ropes", "game/ragdolls", true},     {"game/ragdolls", "game/ropes", false},
        {"game/ropes", "game/screens", false},     {"game/screens", "game/ropes", true},
        {"game/screens", "game/flow", false},      {"game/flow", "game/screens", true},
        {"game/flow", "navigation", true},         {"game/flow", "tools", false},
        {"game/unknown", "game/stats", false},     {"game/flow", "game/unknown", false},
        {"tools", "game/flow", true},              {"tools", "app", false},
        {"app", "tools", true},                    {"foundation", "app", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MayInclude(c.from, c.to), c.allowed) << c.from << " -> " << c.to;
}

TEST(IncludeOrderTest, FoldersAreReadFromPaths) {
    EXPECT_EQ(FolderOf("engine/physics/Rigidbody.h"), "engine/physics");
    EXPECT_EQ(FolderOf("game/flow/BuildInfo.h"), "game/flow");
    EXPECT_EQ(FolderOf("gm/ZorGm.h"), "gm");
    EXPECT_EQ(FolderOf("nlohmann/json.hpp"), std::nullopt);
    EXPECT_EQ(FolderOf("imgui.h"), std::nullopt);
}

TEST(IncludeOrderTest, NoSourceFileIncludesAFolderAboveItsOwn) {
    const fs::path root = TW_SOURCE_DIR;
    // Matches quoted includes only, with the path in group 1. The anchor at the line start passes
    // over includes commented out with //.
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> violations;
    std::size_t filesRead = 0;
    for (const std::string& top : kTopFolders) {
        // The directory iterator throws on a missing path.
        if (!fs::exists(root / top)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / top)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".hpp" && ext != ".in") continue;
            // The generic form uses forward slashes on every platform, which FolderOf relies on.
            const std::string relative = fs::relative(entry.path(), root).generic_string();
            const std::optional<std::string> from = FolderOf(relative);
            if (!from) continue;
            ++filesRead;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                const std::optional<std::string> to = FolderOf(m[1].str());
                // Headers outside our folders give no key and are accepted.
                if (to && !MayInclude(*from, *to))
                    violations.push_back(relative + ":" + std::to_string(number) + " includes " + m[1].str());
            }
        }
    }
    // With a wrong root every folder would be skipped, and the empty violation list would pass.
    ASSERT_GT(filesRead, 0u) << "no source files under " << root;
    std::string report;
    for (const auto& v : violations) report += "\n  " + v;
    EXPECT_TRUE(violations.empty()) << "includes against the folders' order:" << report;
}

}  // namespace
