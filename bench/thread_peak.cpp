/*
 * Polls this process's thread count from a background thread and keeps the highest, which is read
 * only once that thread has been joined.
 */
#include "thread_peak.hpp"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <limits>
#include <string>

namespace tolvane::bench {
namespace {

// Short against a section's life (tens of milliseconds), long against reading one file.
constexpr std::chrono::microseconds SAMPLE_INTERVAL{100};

}  // namespace

std::size_t current_thread_count() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "Threads:") {
            std::size_t count = 0;
            status >> count;
            return count;
        }
        status.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return 0;
}

ThreadPeak::ThreadPeak()
    : sampler_([this](std::stop_token stop) {
          while (!stop.stop_requested()) {
              const std::size_t now = current_thread_count();
              // Only the sampler writes the peak, so a separate load and store lose no update.
              peak_.store(std::max(peak_.load(), now));
              std::this_thread::sleep_for(SAMPLE_INTERVAL);
          }
      }) {}

// The jthread is declared after the peak, so it stops and joins before the peak is destroyed.
ThreadPeak::~ThreadPeak() = default;

std::size_t ThreadPeak::stop() {
    sampler_.request_stop();
    if (sampler_.joinable())
        sampler_.join();
    const std::size_t peak = peak_.load();
    // A peak of 9 gives 8; 0 means no count was recorded, and subtracting would wrap.
    return peak == 0 ? 0 : peak - 1;
}

}  // namespace tolvane::bench
