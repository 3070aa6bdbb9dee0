/*
 * Reads memory figures from procfs to tell how far the peak has risen since a starting point.
 */
#include "support/memory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <string_view>

namespace tolvane::testing {
namespace {

/// A "Vm...:" figure of this process in KiB, from /proc/self/status.
std::size_t memory_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // For "VmRSS:" the rest is blanks, a number and "kB"; stoul skips the blanks and stops at
        // the unit.
        if (line.starts_with(field))
            return std::stoul(line.substr(field.size()));
    }
    ADD_FAILURE() << field << " is not in /proc/self/status";
    return 0;
}

}  // namespace

PeakRise::PeakRise() {
    // Writing 5 resets the peak to the current resident size. The temporary stream closes at the
    // end of the statement, so the reset comes before the baseline is read.
    std::ofstream("/proc/self/clear_refs") << "5";
    before_kib_ = memory_kib("VmRSS:");
}

std::size_t PeakRise::kib() const {
    return memory_kib("VmHWM:") - before_kib_;
}

}  // namespace tolvane::testing
