/// Kernel values by their sysctl names (a stand-in for sysctlbyname, read from Linux's /proc).
#pragma once

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::platform {

/// Names of the values known by default.
inline constexpr std::string_view KERN_HOSTNAME = "kern.hostname";
inline constexpr std::string_view KERN_OSRELEASE = "kern.osrelease";
inline constexpr std::string_view KERN_OSPRODUCTVERSION = "kern.osproductversion";
inline constexpr std::string_view KERN_BOOTTIME = "kern.boottime";
inline constexpr std::string_view HW_MACHINE = "hw.machine";
inline constexpr std::string_view HW_PHYSICALCPU = "hw.physicalcpu";
inline constexpr std::string_view HW_MEMSIZE = "hw.memsize";

/// Kernel values as raw bytes, each produced afresh on every read: text values end with a NUL
/// as the kernel hands them out, kern.boottime is a `struct timeval`.
class KernelValues {
  public:
    /// Produces a value's bytes, or nothing when the kernel has none.
    using Producer = std::function<std::optional<std::string>()>;

    /// The values Linux offers, read under `proc_root`. kern.osproductversion has no Linux
    /// counterpart and is absent.
    explicit KernelValues(std::filesystem::path proc_root = "/proc");

    /// Adds or replaces the value `name`.
    void define(std::string name, Producer producer);

    /// The size query (sysctl with no buffer): nothing when the value is unknown or unreadable.
    std::optional<std::size_t> size_of(std::string_view name) const;

    /// The read (sysctl with a buffer): copies the value into `buffer` and returns the number of
    /// bytes written; nothing when the value is unknown, unreadable or larger than `buffer`.
    std::optional<std::size_t> read(std::string_view name, std::span<char> buffer) const;

  private:
    std::optional<std::string> produce(std::string_view name) const;

    std::map<std::string, Producer, std::less<>> producers_;
};

/// A kernel text value: the size first (absent when 0), then a zero-filled buffer of that size,
/// the bytes up to the first NUL; absent when any read fails or the bytes are not UTF-8.
std::optional<std::string> read_kernel_text(const KernelValues& values, std::string_view name);

/// A kernel integer value read into an integer of exactly its size (as sysctlbyname into a
/// 4-byte `hw.physicalcpu` or an 8-byte `hw.memsize`); absent when unknown, unreadable or of
/// another size.
template <typename Integer>
std::optional<Integer> read_kernel_integer(const KernelValues& values, std::string_view name) {
    char buffer[sizeof(Integer)] = {};
    if (values.read(name, buffer) != sizeof(Integer))
        return std::nullopt;
    Integer value{};
    std::memcpy(&value, buffer, sizeof(Integer));
    return value;
}

}  // namespace tolvane::platform
