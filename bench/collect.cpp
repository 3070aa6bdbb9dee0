// Times whole collections of the diagnostic report, one after another, as the diagnostic run
// makes them: wall time and the CPU time of all the process's threads.
// Usage: collect [COUNT] [--peak-threads] [--benchmark_... options]
//   COUNT           collections to make (1 to 10000, default 1)
//   --peak-threads  also sample the thread count and report the most threads alive at once as
//                   the counter peak_threads (sampling costs CPU: time runs without it)
#include "collectors/collect.hpp"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "thread_peak.hpp"

namespace {

constexpr unsigned MAX_COUNT = 10'000;

struct Options {
    unsigned count = 1;
    bool peak_threads = false;
    std::vector<char*> benchmark_arguments;  // the program name and what is not ours
};

std::optional<unsigned> parse_count(std::string_view text) {
    unsigned count = 0;
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, count);
    if (error != std::errc() || rest != end || count == 0 || count > MAX_COUNT)
        return std::nullopt;
    return count;
}

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    options.benchmark_arguments.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--peak-threads") {
            options.peak_threads = true;
        } else if (argument.starts_with("--benchmark_")) {
            options.benchmark_arguments.push_back(argv[i]);
        } else if (const auto count = parse_count(argument)) {
            options.count = *count;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

void collect(benchmark::State& state, bool peak_threads) {
    std::optional<tolvane::bench::ThreadPeak> peak;
    if (peak_threads)
        peak.emplace();
    for ([[maybe_unused]] auto _ : state) {
        auto report = tolvane::collectors::collect_all(false);
        benchmark::DoNotOptimize(report);
    }
    if (peak)
        state.counters["peak_threads"] = static_cast<double>(peak->stop());
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: collect [COUNT (1 to %u)] [--peak-threads] [--benchmark_...]\n",
                     MAX_COUNT);
        return 2;
    }
    int benchmark_argc = static_cast<int>(options->benchmark_arguments.size());
    benchmark::Initialize(&benchmark_argc, options->benchmark_arguments.data());
    if (benchmark::ReportUnrecognizedArguments(benchmark_argc, options->benchmark_arguments.data()))
        return 2;
    benchmark::RegisterBenchmark("collect_all", collect, options->peak_threads)
        ->Iterations(options->count)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
