#include "support/memory.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tolvane::testing {

std::size_t memory_kib(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::stoul(line.substr(field.size()));
    }
    ADD_FAILURE() << field << " is not in /proc/self/status";
    return 0;
}

void reset_peak_memory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

}  // namespace tolvane::testing
