/// Readers of /proc/cpuinfo and /proc/meminfo, shared by the kernel values and the
/// system-information reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

/// One logical processor of /proc/cpuinfo (one "processor" entry).
struct CpuinfoEntry {
    std::string model_name;
    std::optional<double> mhz;
    std::optional<std::string> physical_id;
    std::optional<std::string> core_id;
};

/// The logical processors in file order; lines before the first "processor" line are ignored.
std::vector<CpuinfoEntry> parse_cpuinfo(std::string_view text);

/// `<proc_root>/cpuinfo` parsed; empty when unreadable.
std::vector<CpuinfoEntry> read_cpuinfo(const std::filesystem::path& proc_root = "/proc");

/// /proc/meminfo by key ("MemTotal"): "kB" values in bytes, unit-less values as written.
using Meminfo = std::map<std::string, std::uint64_t, std::less<>>;

Meminfo parse_meminfo(std::string_view text);

/// `<proc_root>/meminfo` parsed; empty when unreadable.
Meminfo read_meminfo(const std::filesystem::path& proc_root = "/proc");

}  // namespace tolvane::platform
