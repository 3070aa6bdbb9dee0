// Reading a large incoming record with parse_ws_message against a plain DOM parse of the same
// text; the checks it adds (NUL, nesting, repeated fields) should cost little beside the parse.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <string>

#include "websocket/ws_message.hpp"

namespace {

constexpr std::size_t RECORD_SIZE = 1'500'000;

/// A "status" record whose `data` holds rows shaped like a process list, about 1.5 MB.
std::string large_record() {
    std::string text = R"({"type":"status","agent_connected":true,"data":{"processes":[)";
    for (int row = 0; text.size() < RECORD_SIZE; ++row) {
        if (row > 0)
            text += ',';
        text += fmt::format(
            R"({{"pid":{},"name":"worker-{}","cpu_percent":{}.25,"user":"svc\u00e9","threads":[{},{},{}],)"
            R"("path":"/usr/lib/tolvane/helpers/worker-{}","running":true,"parent":null}})",
            row, row, row % 100, row, row + 1, row + 2, row);
    }
    text += "]}}";
    return text;
}

const std::string& record() {
    static const std::string text = large_record();
    return text;
}

void PlainDomParse(benchmark::State& state) {
    for (auto _ : state) {
        auto value = nlohmann::json::parse(record());
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record().size()));
}
BENCHMARK(PlainDomParse)->Unit(benchmark::kMillisecond);

void ParseWsMessage(benchmark::State& state) {
    for (auto _ : state) {
        auto message = tolvane::websocket::parse_ws_message(record());
        if (!message)
            state.SkipWithError("the record was refused");
        benchmark::DoNotOptimize(message);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * record().size()));
}
BENCHMARK(ParseWsMessage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
