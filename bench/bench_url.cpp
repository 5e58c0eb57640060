// parse_url over the navigation URLs of a session, and over single inputs of 10 MB.
// ns_per_url and MB_per_s are user counters so that runs can be compared from the JSON output.

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/url.h"

namespace {

std::vector<std::string> nav_urls() {
    std::vector<std::string> urls;
    std::ifstream f(std::string(VESPERA_SHARED_DIR) + "/bench/nav-urls.txt");
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty()) urls.push_back(line);
    }
    return urls;
}

void BM_parse_nav_urls(benchmark::State& state) {
    static const std::vector<std::string> urls = nav_urls();
    if (urls.empty()) {
        state.SkipWithError("cannot read bench/nav-urls.txt");
        return;
    }
    std::size_t bytes = 0;
    for (const auto& u : urls) bytes += u.size();
    std::size_t failures = 0;
    for (auto _ : state) {
        for (const auto& u : urls) {
            auto r = vespera::parse_url(u);
            failures += r.ok() ? 0 : 1;
            benchmark::DoNotOptimize(r);
        }
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ns_per_url"] =
        benchmark::Counter(n * static_cast<double>(urls.size()) / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["MB_per_s"] = benchmark::Counter(n * static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["failures"] = static_cast<double>(failures) / n;
}
BENCHMARK(BM_parse_nav_urls);

// The floor under BM_parse_nav_urls: each URL only copied into an owned string (one allocation
// and a copy, which every parse also does), so runs on a busy machine can be read relative to it.
void BM_copy_nav_urls(benchmark::State& state) {
    static const std::vector<std::string> urls = nav_urls();
    for (auto _ : state) {
        for (const auto& u : urls) {
            std::string copy;
            copy.reserve(u.size() + 16);
            copy.append(u);
            benchmark::DoNotOptimize(copy);
        }
    }
    state.counters["ns_per_url"] = benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(urls.size()) / 1e9,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_copy_nav_urls);

constexpr std::size_t TEN_MB = 10u << 20;

std::string repeat_to(std::string head, const std::string& unit, std::size_t size) {
    head.reserve(size + unit.size());
    while (head.size() < size) head += unit;
    return head;
}

// One URL of 10 MB: arg 0 a long query, 1 a path of dot segments, 2 a path of non-ASCII text
// (every byte percent-encoded), 3 a host of ten million labels, 4 an opaque path.
void BM_parse_10mb(benchmark::State& state) {
    std::string input;
    switch (state.range(0)) {
        case 0: input = repeat_to("https://app.vespera.example/p?", "name=value%20x&q=a b<c>&", TEN_MB); break;
        case 1: input = repeat_to("https://app.vespera.example", "/a/../b/./c/%2e%2E/", TEN_MB); break;
        case 2: input = repeat_to("https://app.vespera.example/", "\xc3\xa9\xe2\x80\xa0/", TEN_MB); break;
        case 3: input = repeat_to("https://a", ".a", TEN_MB) + "/"; break;
        default: input = repeat_to("data:text/plain,", "hello world ", TEN_MB); break;
    }
    bool ok = true;
    for (auto _ : state) {
        auto r = vespera::parse_url(input);
        ok = ok && r.ok();
        benchmark::DoNotOptimize(r);
    }
    if (!ok) state.SkipWithError("the 10 MB input does not parse");
    state.counters["MB_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(input.size()) / 1e6,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_parse_10mb)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
