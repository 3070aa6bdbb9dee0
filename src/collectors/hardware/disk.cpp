#include <cmath>

#include "collectors/hardware/hardware.hpp"
#include "text/utf8.hpp"

namespace tolvane::collectors {
namespace {

constexpr double kBytesPerGib = 1073741824.0;

double gib(std::uint64_t bytes) {
    return static_cast<double>(bytes) / kBytesPerGib;
}

// Halves away from zero, as std::round does.
double round_to_hundredths(double value) {
    return std::round(value * 100.0) / 100.0;
}

}  // namespace

DiskInfo disk_info_from(const platform::Disk& disk) {
    return DiskInfo{
        .name = text::utf8_lossy(disk.name),
        .mount_point = text::utf8_lossy(disk.mount_point),
        .fs_type = text::utf8_lossy(disk.fs_type),
        .total_gb = round_to_hundredths(gib(disk.total_bytes)),
        // From the unrounded quotients, so it is rounded only once.
        .used_gb = round_to_hundredths(gib(disk.total_bytes) - gib(disk.available_bytes)),
        .available_gb = round_to_hundredths(gib(disk.available_bytes)),
    };
}

}  // namespace tolvane::collectors
