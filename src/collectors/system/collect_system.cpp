#include <fmt/format.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "collectors/system/system.hpp"
#include "text/utf8.hpp"

namespace tolvane::collectors {
namespace {

using platform::KernelValues;

/// The machine name as read into a fixed 32-byte buffer: needs a NUL within it.
std::string read_architecture(const KernelValues& kernel) {
    std::array<char, 32> buffer{};
    if (!kernel.read(platform::HW_MACHINE, buffer))
        return "aarch64";
    const auto nul = std::find(buffer.begin(), buffer.end(), '\0');
    if (nul == buffer.end())
        return "aarch64";
    std::string name(buffer.begin(), nul);
    if (!text::is_valid_utf8(name))
        return "aarch64";
    return name;
}

/// Whole seconds since boot; 0 when the boot time cannot be read or lies in the future.
std::uint64_t read_uptime(const KernelValues& kernel) {
    const std::time_t now = std::time(nullptr);
    std::array<char, sizeof(timeval)> buffer{};
    if (!kernel.read(platform::KERN_BOOTTIME, buffer))
        return 0;
    timeval boot{};
    std::memcpy(&boot, buffer.data(), sizeof boot);
    const double difference = static_cast<double>(now) - static_cast<double>(boot.tv_sec);
    return difference > 0 ? static_cast<std::uint64_t>(difference) : 0;
}

}  // namespace

std::string macos_long_name(std::string_view product_version) {
    for (const auto& release : MACOS_RELEASE_NAMES) {
        if (product_version.starts_with(release.prefix)) {
            return fmt::format("{} {} {}", release.family, product_version, release.name);
        }
    }
    return fmt::format("macOS {}", product_version);
}

SystemInfo collect_system(const KernelValues& kernel) {
    SystemInfo info;
    info.hostname = read_kernel_text(kernel, platform::KERN_HOSTNAME).value_or("unknown");
    info.kernel = read_kernel_text(kernel, platform::KERN_OSRELEASE).value_or("unknown");
    info.architecture = read_architecture(kernel);
    info.uptime_secs = read_uptime(kernel);
    const auto product_version = read_kernel_text(kernel, platform::KERN_OSPRODUCTVERSION);
    info.os_name = product_version ? macos_long_name(*product_version) : "macOS";
    // A reading of its own, not the name's: each field holds the kernel's answer when it was built.
    info.os_version = read_kernel_text(kernel, platform::KERN_OSPRODUCTVERSION).value_or("Unknown");
    info.os_id = "macos";
    return info;
}

SystemInfo collect_system() {
    return collect_system(KernelValues());
}

}  // namespace tolvane::collectors
