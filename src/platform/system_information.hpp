/// The system-information reader: CPUs, memory figures and local disks, as the hardware section
/// takes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

/// One logical processor; the brand is UTF-8, ill-formed bytes replaced.
struct Cpu {
    std::string brand;
    std::uint64_t frequency_mhz = 0;
};

/// Memory figures in bytes; 0 for what the system does not report.
struct MemoryFigures {
    std::uint64_t total_bytes = 0;
    std::uint64_t used_bytes = 0;
    std::uint64_t available_bytes = 0;
    std::uint64_t swap_total_bytes = 0;
    std::uint64_t swap_free_bytes = 0;
};

/// One mounted local file system. Texts are the mount table's bytes, not checked as UTF-8.
struct Disk {
    std::string name;
    std::string mount_point;
    std::string fs_type;
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;
};

/// One line of the mount table, its octal escapes ("\040") decoded.
struct MountEntry {
    std::string device;
    std::string mount_point;
    std::string fs_type;
};

/// The logical processors of `<proc_root>/cpuinfo`, in order.
std::vector<Cpu> read_cpus(const std::filesystem::path& proc_root = "/proc");

/// Memory and swap from `<proc_root>/meminfo`; used is total minus available.
MemoryFigures read_memory(const std::filesystem::path& proc_root = "/proc");

/// The local disks of `<proc_root>/mounts` with their capacities.
std::vector<Disk> read_disks(const std::filesystem::path& proc_root = "/proc");

std::vector<MountEntry> parse_mounts(std::string_view table);

/// The file-system types that `/proc/filesystems` marks "nodev" (no backing device).
std::set<std::string, std::less<>> parse_nodev_filesystems(std::string_view listing);

/// Leaves out pseudo file systems (FUSE mounts by their kernel type "fuse"), and any later mount of
/// a device or mount point already kept.
std::vector<MountEntry> local_mounts(const std::vector<MountEntry>& mounts,
                                     const std::set<std::string, std::less<>>& nodev_types);

}  // namespace tolvane::platform
