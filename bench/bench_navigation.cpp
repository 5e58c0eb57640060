// decide_navigation over the recorded navigation URLs, the URL parse included. The launcher is
// not run: each hand-off that open_in_system would pass to it (scheme check included) is
// counted instead, so the figure is the policy's own cost per decision.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/navigation_policy.h"

namespace {

using vespera::ParsedUrl;
using vespera::app::NavigationDecision;
using vespera::app::NavigationPlan;

// The host the recorded URLs were written for.
constexpr std::string_view BENCH_HOST = "app.vespera.example";

const std::vector<std::string>& nav_urls() {
    static const std::vector<std::string> urls = [] {
        std::vector<std::string> lines;
        std::ifstream in(std::string(VESPERA_SHARED_DIR) + "/bench/nav-urls.txt");
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }();
    return urls;
}

struct Tally {
    std::size_t allowed = 0, launched = 0, unparsed = 0;
};

// What the shell and the policy do with one requested URL text, short of starting the launcher.
void decide(const std::string& text, Tally& tally) {
    vespera::Result<ParsedUrl> url = vespera::parse_url(text);
    if (!url.ok()) {
        ++tally.unparsed;  // the shell allows it without asking the policy
        return;
    }
    const NavigationPlan plan = vespera::app::plan_navigation(*url, BENCH_HOST);
    if (plan.decision == NavigationDecision::Allow) ++tally.allowed;
    const ParsedUrl* handed = plan.handOff == NavigationPlan::HandOff::RequestedUrl ? &*url
                              : plan.handOff == NavigationPlan::HandOff::LinkTarget ? &plan.target
                                                                                    : nullptr;
    if (handed != nullptr && vespera::app::is_system_scheme(vespera::url_scheme(*handed))) {
        std::string copy(vespera::url_text(*handed));  // open_in_system copies the text
        benchmark::DoNotOptimize(copy.data());
        ++tally.launched;
    }
}

void BM_DecideNavigation(benchmark::State& state) {
    const auto& urls = nav_urls();
    if (urls.empty()) {
        state.SkipWithError("no URLs in nav-urls.txt");
        return;
    }
    Tally tally;
    for (auto _ : state) {
        for (const std::string& text : urls) decide(text, tally);
        benchmark::ClobberMemory();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls.size()));
    state.counters["ns_per_decision"] = benchmark::Counter(
        static_cast<double>(urls.size()) * rounds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["urls"] = static_cast<double>(urls.size());
    state.counters["allowed"] = static_cast<double>(tally.allowed) / rounds;
    state.counters["handed_off"] = static_cast<double>(tally.launched) / rounds;
    state.counters["unparsed"] = static_cast<double>(tally.unparsed) / rounds;
}
BENCHMARK(BM_DecideNavigation)->Unit(benchmark::kMillisecond);

// The decision alone, on URLs parsed beforehand.
void BM_PlanNavigationParsed(benchmark::State& state) {
    std::vector<ParsedUrl> parsed;
    for (const std::string& text : nav_urls()) {
        if (auto url = vespera::parse_url(text); url.ok()) parsed.push_back(std::move(url).value());
    }
    for (auto _ : state) {
        for (const ParsedUrl& url : parsed) benchmark::DoNotOptimize(vespera::app::plan_navigation(url, BENCH_HOST));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(parsed.size()));
    state.counters["ns_per_decision"] = benchmark::Counter(
        static_cast<double>(parsed.size()) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlanNavigationParsed)->Unit(benchmark::kMillisecond);

// One hand-off with a launcher that does nothing (/bin/true): the time the window waits for
// process creation and exit alone, before any real handler starts.
void BM_OpenInSystemTrue(benchmark::State& state) {
    const std::vector<std::string> launcher = {"/bin/true"};
    vespera::Result<ParsedUrl> url = vespera::parse_url("https://example.com/some/page?q=1");
    if (!url.ok()) {
        state.SkipWithError("the URL does not parse");
        return;
    }
    for (auto _ : state) vespera::app::open_in_system_with(launcher, *url);
}
BENCHMARK(BM_OpenInSystemTrue)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
