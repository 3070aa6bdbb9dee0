// One hosts-file lookup on a block list of 10,000 lines, ours against c-ares' own reading of the
// same file (CARES_HOSTS, hosts file only). The name is on the last line, so both read it all.
// A fixed count of lookups each, so that the two can also be timed as whole processes.
#include <ares.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/hosts_file.hpp"

namespace {

constexpr int LINES = 10'000;
constexpr int LOOKUPS = 2'000;
constexpr const char* NAME = "Last-Line.Example";

/// A temporary hosts file of blocked names, the looked-up name on its last line.
const std::string& hosts_file() {
    static const std::string path = [] {
        std::string made = "/tmp/hosts_lookup_bench_XXXXXX";
        ::close(::mkstemp(made.data()));
        std::ofstream file(made, std::ios::binary | std::ios::trunc);
        file << "127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n";
        for (int line = 0; line < LINES - 3; ++line)
            file << "0.0.0.0 ads" << line << ".tracker.example # blocked\n";
        file << "192.0.2.1 last-line.example\n";
        std::atexit([] { ::unlink(hosts_file().c_str()); });
        return made;
    }();
    return path;
}

void OurLookup(benchmark::State& state) {
    for (auto _ : state) {
        const auto found = tolvane::platform::hosts_file_addresses(hosts_file(), NAME);
        if (!found || found->size() != 1)
            state.SkipWithError("the name was not found");
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(OurLookup)->Iterations(LOOKUPS)->Unit(benchmark::kMicrosecond);

void on_answer(void* found, int status, int, ares_addrinfo* info) {
    *static_cast<bool*>(found) = status == ARES_SUCCESS && info->nodes && !info->nodes->ai_next;
    ares_freeaddrinfo(info);
}

void CAresLookup(benchmark::State& state) {
    ::setenv("CARES_HOSTS", hosts_file().c_str(), 1);
    ares_library_init(ARES_LIB_INIT_ALL);
    char lookups[] = "f";
    ares_options options{};
    options.lookups = lookups;
    ares_channel channel = nullptr;
    ares_init_options(&channel, &options, ARES_OPT_LOOKUPS);
    ares_addrinfo_hints hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = ARES_AI_ENVHOSTS;
    for (auto _ : state) {
        bool found = false;
        // Reading only the file, c-ares answers before it returns.
        ares_getaddrinfo(channel, NAME, nullptr, &hints, on_answer, &found);
        if (!found)
            state.SkipWithError("the name was not found");
    }
    ares_destroy(channel);
}
BENCHMARK(CAresLookup)->Iterations(LOOKUPS)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
