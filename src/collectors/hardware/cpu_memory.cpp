/*
 * Converts raw processor and memory readings into report records without reading the system
 * itself.
 */
#include "collectors/hardware/hardware.hpp"

namespace tolvane::collectors {

// The first processor stands for all in model and frequency. Eight entries with a physical count
// of 4 give 4 cores and 8 threads; without that count, both are 8.
CpuInfo cpu_info_from(const std::vector<platform::Cpu>& cpus,
                      std::optional<std::uint32_t> physical_cores) {
    return CpuInfo{
        .model = cpus.empty() ? "Unknown" : cpus.front().brand,
        .cores = physical_cores.value_or(cpus.size()),
        .threads = cpus.size(),
        .frequency_mhz = cpus.empty() ? 0 : cpus.front().frequency_mhz,
    };
}

MemoryInfo memory_info_from(const platform::MemoryFigures& figures) {
    // The values are unsigned, so free swap above the total would wrap to a huge number; it counts
    // as zero used.
    const auto swap_used = figures.swap_total_bytes > figures.swap_free_bytes
                               ? figures.swap_total_bytes - figures.swap_free_bytes
                               : std::uint64_t{0};
    return MemoryInfo{
        .total_mb = figures.total_bytes >> 20,
        .used_mb = figures.used_bytes >> 20,
        .available_mb = figures.available_bytes >> 20,
        .swap_total_mb = figures.swap_total_bytes >> 20,
        .swap_used_mb = swap_used >> 20,
    };
}

}  // namespace tolvane::collectors
