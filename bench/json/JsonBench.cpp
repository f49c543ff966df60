// Json.Deserialize against nlohmann::json::parse on the same texts, in the same run:
//   gm_reply  — a 20 KB reply of the GM service's "initialize" kind (settings as JSON-in-a-string)
//   document  — a 1 MB document of nested objects, arrays, numbers and strings
// Each case runs 5 repetitions; the program ends with the median times and their ratio
// (ours / nlohmann; the goal is at most 1.5).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "foundation/Json.h"

namespace {

// Builds two JSON texts in memory, times two parsers on each and prints how their medians compare.
// main first has both parsers read the same large integer and stops if either gets it wrong. It
// then registers four cases, one per parser and text, and runs them through RatioReporter, which
// stores each median under its case name. The closing table finds the medians by those names, so
// the strings built in the registration loop and in the table loop must stay the same.
std::string Escaped(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Quotes and backslashes are enough for the texts built here, which hold no control
        // characters; a raw newline would pass through unchanged and make the outer JSON invalid.
        // For example, {"a":1} becomes {\"a\":1}.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// A reply of the "initialize" kind grown to about 20 KB with remote settings.
const std::string& GmReply() {
    // Built once, on the first call, and kept until the program ends, so the benchmarks can hold a
    // pointer to it.
    static const std::string text = [] {
        std::string gameSettings =
            R"({"adjustFirstOpenEvent":"abc123","adjustFirstLevelCompletedEvent":"def456",)"
            R"("adjustInterstitialAttemptEvent":"ghi789","adjustInterstitialShowEvent":"jkl012",)"
            R"("adjustRewardedShowEvent":"mno345","adjustPaymentInitEvent":"pqr678","adjustGiftEvent":"stu901",)"
            R"("minClientVersion":1.2,"appStoreId":"1234567890","trackProgress":true,"pushEnabled":false,)"
            R"("liveTuneEnabled":true,"subscriptionEnabled":false,"leaderboardEnabled":true,"legacyMarketingEnabled":false})";
        std::string settings = "{";
        // The size is checked before each entry, so the text ends just past 16,000 bytes; the
        // backslashes added by escaping and the outer fields bring the reply closer to 20 KB.
        for (int i = 0; settings.size() < 16000; ++i) {
            if (i) settings += ",";
            switch (i % 4) {
                case 0: settings += "\"intSetting" + std::to_string(i) + "\":" + std::to_string(i * 37); break;
                case 1: settings += "\"floatSetting" + std::to_string(i) + "\":" + std::to_string(i) + ".25"; break;
                // Only i = 2, 6, 10, ... get here; i = 6 is divisible by 3 and gives false, while
                // 2 and 10 give true.
                case 2: settings += "\"boolSetting" + std::to_string(i) + "\":" + (i % 3 ? "true" : "false"); break;
                default: settings += "\"textSetting" + std::to_string(i) + "\":\"value number " + std::to_string(i) + "\""; break;
            }
        }
        settings += "}";
        // This playerId is 2^53 + 1, which a double cannot hold: a parser that went through double
        // would return 9007199254740992 and fail the check in main.
        return std::string(R"({"ServerReturnCode":0,"playerId":9007199254740993,"abTestId":12,"abTestGroup":2,)") +
               "\"gameSettings\":\"" + Escaped(gameSettings) + "\",\"serverTime\":1766460000000," +
               "\"settings\":\"" + Escaped(settings) + "\",\"qualitySetting\":2}";
    }();
    return text;
}

// About 1 MB of records.
const std::string& Document() {
    static const std::string text = [] {
        std::string s = "{\"records\":[";
        for (int i = 0; s.size() < 1000000; ++i) {
            if (i) s += ",";
            s += "{\"id\":" + std::to_string(i) + ",\"name\":\"record \\u00e9 " + std::to_string(i) +
                 "\",\"score\":" + std::to_string(i % 1000) + "." + std::to_string(i % 97) +
                 ",\"active\":" + (i % 2 ? "true" : "false") + ",\"tags\":[\"alpha\",\"beta\",\"gamma\"]," +
                 "\"position\":{\"x\":" + std::to_string(i % 13) + ".5,\"y\":-" + std::to_string(i % 7) +
                 ".75,\"z\":0},\"parent\":null}";
        }
        s += "],\"count\":0}";
        return s;
    }();
    return text;
}

void Ours(benchmark::State& state, const std::string* text) {
    // The parsed value is destroyed at the end of each pass, so the time covers building and
    // freeing the whole tree, for both parsers alike.
    for (auto _ : state) {
        ZorbetUtils::JsonValue v = ZorbetUtils::Json::Deserialize(*text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text->size()));
}

void Nlohmann(benchmark::State& state, const std::string* text) {
    for (auto _ : state) {
        nlohmann::json v = nlohmann::json::parse(*text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text->size()));
}

// Prints as usual and keeps the median of each case for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The base class still prints the usual table; without this call the console would show no
        // results.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
    std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
    // Asking for the sizes builds both texts here, before anything is timed.
    std::printf("gm_reply: %zu bytes, document: %zu bytes\n", GmReply().size(), Document().size());
    // Both readers must agree on what they read before their times mean anything.
    if (ZorbetUtils::Json::Deserialize(GmReply())["playerId"].AsInteger() != 9007199254740993LL ||
        nlohmann::json::parse(GmReply())["playerId"].get<long long>() != 9007199254740993LL) {
        std::fprintf(stderr, "the readers disagree on the GM reply\n");
        return 1;
    }
    for (const char* name : {"gm_reply", "document"}) {
        const std::string* text = std::string(name) == "gm_reply" ? &GmReply() : &Document();
        benchmark::RegisterBenchmark((std::string("Json.Deserialize/") + name).c_str(), Ours, text)
            ->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string("nlohmann::json::parse/") + name).c_str(), Nlohmann, text)
            ->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
    }
    // Takes the library's own flags, such as a name filter, out of the arguments before the run.
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nmedian times (us) and ratio ours/nlohmann (goal <= 1.5):\n");
    for (const char* name : {"gm_reply", "document"}) {
        auto a = reporter.medians.find(std::string("Json.Deserialize/") + name);
        auto b = reporter.medians.find(std::string("nlohmann::json::parse/") + name);
        // A case left out by a filter has no median, so its row is skipped rather than divided by
        // a missing value.
        if (a == reporter.medians.end() || b == reporter.medians.end()) continue;
        std::printf("  %-9s Json.Deserialize %10.1f   nlohmann %10.1f   ratio %.2f\n", name, a->second, b->second,
                    a->second / b->second);
    }
    benchmark::Shutdown();
    // The goal is only printed: a ratio above 1.5 still exits with 0, and only the disagreement
    // check returns 1.
    return 0;
}
