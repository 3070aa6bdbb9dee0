// Records of many threads logging at once reach standard error whole, never mixed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "log/setup.hpp"
#include "logger_environment.hpp"
#include "stderr_capture.hpp"
#include "support/log_capture.hpp"
#include "support/wait.hpp"

namespace tolvane::log {
namespace {

// 16 threads with 40 records each make the 640 records counted at the end.
constexpr int THREADS = 16;
constexpr int RECORDS_PER_THREAD = 40;
// Each record is far larger than PIPE_BUF, so a pipe would split unguarded writes.
constexpr int CONTINUATION_LINES = 40;
// 40 lines of more than 200 characters make each record over 8000 bytes, above the 4096 of
// PIPE_BUF on Linux.
const std::string PADDING(200, 'x');

// The numbers make each line unique, as in "3:7:12:" before the padding, so a line that strayed in
// from another record cannot pass for the expected one.
std::string continuation(int thread, int record, int line) {
    return fmt::format("{}:{}:{}:{}", thread, record, line, PADDING);
}

void log_records(int thread) {
    for (int record = 0; record < RECORDS_PER_THREAD; ++record) {
        std::string message = fmt::format("thread {} record {}", thread, record);
        for (int line = 0; line < CONTINUATION_LINES; ++line) {
            message += '\n';
            message += continuation(thread, record, line);
        }
        // The whole message goes out in one call and is therefore one record. Logging line by line
        // would allow other threads in between.
        info("tolvane_diagnostic_lib::collectors", "{}", message);
    }
}

TEST(ConcurrencyTest, LinesOfConcurrentRecordsNeverInterleave) {
    const testing::CleanLoggerEnvironment clean;
    const testing::ScopedEnv style("TOLVANE_LOG_STYLE", "never");
    testing::StderrCapture stderr_capture;
    // Setup comes after the environment is cleaned, the style is set and the capture has begun, so
    // that it works with all three.
    setup_from_environment();
    {
        // The inner scope ends by joining the threads, so they have made all their log calls
        // before the capture is finished.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < THREADS; ++thread)
            threads.emplace_back(log_records, thread);
    }
    const std::string output = stderr_capture.finish();

    const std::regex header(
        R"(\[\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z INFO  tolvane_diagnostic_lib::collectors\] )"
        R"(thread (\d+) record (\d+))");
    // Holds the record number due next for each thread. Records of different threads may come in
    // any order, but those of one thread must run 0, 1, 2 and so on.
    std::vector<int> next_record(THREADS, 0);
    std::size_t at = 0;
    int records = 0;
    // Each round consumes one header line and its 40 continuation lines. A mismatch stops the test
    // with ASSERT, because the position would no longer be at the start of a record.
    while (at < output.size()) {
        auto line_end = output.find('\n', at);
        ASSERT_NE(line_end, std::string::npos) << "record without line end at " << at;
        const std::string first = output.substr(at, line_end - at);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(first, match, header)) << "bad record start: " << first;
        const int thread = std::stoi(match.str(1));
        const int record = std::stoi(match.str(2));
        // Checked before the number is used as an index into next_record.
        ASSERT_LT(thread, THREADS);
        EXPECT_EQ(record, next_record[thread]++) << "records of one thread out of order";
        at = line_end + 1;
        for (int line = 0; line < CONTINUATION_LINES; ++line) {
            line_end = output.find('\n', at);
            ASSERT_NE(line_end, std::string::npos);
            // The logger indents continuation lines by four spaces, which the message itself does
            // not contain.
            ASSERT_EQ(output.substr(at, line_end - at), "    " + continuation(thread, record, line))
                << "record " << record << " of thread " << thread << " broken at line " << line;
            at = line_end + 1;
        }
        ++records;
    }
    // The order check cannot notice that a thread's last records are missing, but the total does.
    EXPECT_EQ(records, THREADS * RECORDS_PER_THREAD);
}

/// Whether `capture` got a record within 10 s.
bool receives_a_record(const testing::LogCapture& capture) {
    return testing::eventually([&] { return !capture.records().empty(); },
                               std::chrono::seconds(10));
}

TEST(ConcurrencyTest, ReinstallingWhileThreadsLogIsSafe) {
    std::atomic<bool> stop = false;
    std::vector<std::jthread> threads;
    // Declared after the threads and so destroyed before them: stop is set before the jthreads
    // join. Without it, an ASSERT that returns early would wait forever for loops that never end.
    const struct StopOnExit {
        std::atomic<bool>& stop;
        ~StopOnExit() { stop = true; }
    } stop_on_exit{stop};

    const testing::LogCapture first("info");
    for (int thread = 0; thread < 4; ++thread) {
        // stop is shared by reference, while the thread number is copied because the loop variable
        // changes and then goes away.
        threads.emplace_back([&stop, thread] {
            while (!stop)
                info("tolvane_diagnostic", "thread {}", thread);
        });
    }
    ASSERT_TRUE(receives_a_record(first));
    for (int round = 0; round < 20; ++round) {
        // Each round installs a new capture and removes it again while the threads keep logging.
        // Both filters let their info records through, so a round without any record means that
        // the swap lost the output.
        const testing::LogCapture next(round % 2 == 0 ? "debug" : "warn,tolvane_diagnostic=info");
        ASSERT_TRUE(receives_a_record(next));
        EXPECT_TRUE(next.contains("thread "));
    }
}

}  // namespace
}  // namespace tolvane::log
