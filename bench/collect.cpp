// Times whole collections of the diagnostic report, one after another, as the diagnostic run
// makes them. Usage: collect [--peak-threads] [COUNT]
//   COUNT           collections to make (default 1)
//   --peak-threads  also sample the thread count and print the most threads alive at once
//                   (the sampling costs CPU: time runs without it)
#include "collectors/collect.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "thread_peak.hpp"

namespace {

struct Options {
    unsigned count = 1;
    bool peak_threads = false;
};

constexpr unsigned MAX_COUNT = 10'000;

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--peak-threads") {
            options.peak_threads = true;
            continue;
        }
        unsigned count = 0;
        const auto* end = argument.data() + argument.size();
        const auto [rest, error] = std::from_chars(argument.data(), end, count);
        if (error != std::errc() || rest != end || count == 0 || count > MAX_COUNT)
            return std::nullopt;
        options.count = count;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tolvane;
    const auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: collect [--peak-threads] [COUNT (1 to %u)]\n", MAX_COUNT);
        return 2;
    }
    std::optional<bench::ThreadPeak> peak;
    if (options->peak_threads)
        peak.emplace();
    std::vector<double> seconds;
    for (unsigned i = 0; i < options->count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto report = collectors::collect_all(false);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        seconds.push_back(took.count());
    }
    std::sort(seconds.begin(), seconds.end());
    fmt::print("collections: {}\n", seconds.size());
    fmt::print("wall per collection: median {:.4f} s, min {:.4f} s, max {:.4f} s\n",
               seconds[seconds.size() / 2], seconds.front(), seconds.back());
    if (peak)
        fmt::print("peak threads: {}\n", peak->stop());
    return 0;
}
