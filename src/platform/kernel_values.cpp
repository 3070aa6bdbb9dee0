/*
 * Maps each value name to a producer function and runs the matching producer on every query, so
 * nothing is cached between calls. The constructor registers producers that read files below the
 * proc root, except for the machine name, which comes from uname. Size query and read both go
 * through `produce`; read_kernel_text calls them in that order, so a text value is produced twice.
 */
#include "platform/kernel_values.hpp"

#include <sys/time.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/file_text.hpp"
#include "platform/proc_info.hpp"
#include "text/parse_number.hpp"
#include "text/utf8.hpp"

namespace tolvane::platform {
namespace {

/// A one-line /proc text as the kernel hands out a text value: without the line break, with a
/// terminating NUL.
KernelValues::Producer proc_text(std::filesystem::path path) {
    // The producer owns its copy of the path, since it runs long after the constructor's argument
    // is gone.
    return [path = std::move(path)]() -> std::optional<std::string> {
        auto content = read_file_text(path);
        if (!content)
            return std::nullopt;
        // Only one line break is dropped, and the NUL counts towards the size: the five bytes
        // "host\n" become the five bytes "host\0". An empty file still yields one NUL, which
        // read_kernel_text returns as an empty string, not as an absent value.
        if (content->ends_with('\n'))
            content->pop_back();
        content->push_back('\0');
        return content;
    };
}

std::optional<std::string> machine_name() {
    utsname names{};
    if (::uname(&names) != 0)
        return std::nullopt;
    // Building the string from the array stops at its NUL, so the terminator is added back to
    // match the other text values.
    return std::string(names.machine) + '\0';
}

/// A number or structure as the kernel hands it out: its bytes in machine order.
template <typename Value>
std::string value_bytes(const Value& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}

/// The boot time as a `struct timeval`, from the "btime" line of /proc/stat.
KernelValues::Producer boot_time(std::filesystem::path stat_path) {
    return [stat_path = std::move(stat_path)]() -> std::optional<std::string> {
        const auto content = read_file_text(stat_path);
        if (!content)
            return std::nullopt;
        std::istringstream lines(*content);
        for (std::string line; std::getline(lines, line);) {
            if (!line.starts_with("btime "))
                continue;
            const auto seconds = text::parse_number<long long>(std::string_view(line).substr(6));
            if (!seconds)
                return std::nullopt;
            // Value-initialising the structure leaves `tv_usec` at zero; the "btime" line supplies
            // whole seconds only.
            timeval value{};
            value.tv_sec = static_cast<time_t>(*seconds);
            return value_bytes(value);
        }
        return std::nullopt;
    };
}

/// hw.physicalcpu as a 4-byte integer: the distinct (physical id, core id) pairs of
/// /proc/cpuinfo; absent when the file names no cores (as on many ARM kernels).
KernelValues::Producer physical_cpu_count(std::filesystem::path proc_root) {
    return [proc_root = std::move(proc_root)]() -> std::optional<std::string> {
        // Hardware threads of one core repeat the same pair, and core ids can repeat across
        // packages, so the set holds pairs. Two packages of four cores with two threads each list
        // 16 processors but leave 8 pairs.
        std::set<std::pair<std::string, std::string>> cores;
        for (const CpuinfoEntry& cpu : read_cpuinfo(proc_root)) {
            if (cpu.physical_id && cpu.core_id)
                cores.emplace(*cpu.physical_id, *cpu.core_id);
        }
        if (cores.empty())
            return std::nullopt;
        // The width is part of the value: read_kernel_integer accepts it only into an integer of
        // exactly 4 bytes.
        return value_bytes(static_cast<std::uint32_t>(cores.size()));
    };
}

/// hw.memsize as an 8-byte integer: MemTotal of /proc/meminfo in bytes.
KernelValues::Producer memory_size(std::filesystem::path proc_root) {
    return [proc_root = std::move(proc_root)]() -> std::optional<std::string> {
        const Meminfo meminfo = read_meminfo(proc_root);
        const auto total = meminfo.find("MemTotal");
        if (total == meminfo.end())
            return std::nullopt;
        // read_meminfo has already turned the "kB" figure into bytes, so no factor is applied
        // here.
        return value_bytes(std::uint64_t{total->second});
    };
}

}  // namespace

KernelValues::KernelValues(std::filesystem::path proc_root) {
    define(std::string(KERN_HOSTNAME), proc_text(proc_root / "sys/kernel/hostname"));
    define(std::string(KERN_OSRELEASE), proc_text(proc_root / "sys/kernel/osrelease"));
    define(std::string(HW_MACHINE), machine_name);
    define(std::string(KERN_BOOTTIME), boot_time(proc_root / "stat"));
    define(std::string(HW_PHYSICALCPU), physical_cpu_count(proc_root));
    define(std::string(HW_MEMSIZE), memory_size(proc_root));
}

void KernelValues::define(std::string name, Producer producer) {
    producers_.insert_or_assign(std::move(name), std::move(producer));
}

std::optional<std::string> KernelValues::produce(std::string_view name) const {
    // The map's transparent comparator lets the lookup take the view without building a string.
    const auto found = producers_.find(name);
    if (found == producers_.end())
        return std::nullopt;
    return found->second();
}

std::optional<std::size_t> KernelValues::size_of(std::string_view name) const {
    const auto value = produce(name);
    if (!value)
        return std::nullopt;
    return value->size();
}

std::optional<std::size_t> KernelValues::read(std::string_view name, std::span<char> buffer) const {
    const auto value = produce(name);
    // A value that does not fit is refused whole, so the buffer is never left with a truncated
    // copy.
    if (!value || value->size() > buffer.size())
        return std::nullopt;
    std::copy(value->begin(), value->end(), buffer.begin());
    return value->size();
}

std::optional<std::string> read_kernel_text(const KernelValues& values, std::string_view name) {
    const auto size = values.size_of(name);
    if (!size || *size == 0)
        return std::nullopt;
    // The value may change between the two calls. If it grew, the read fails and the text is
    // absent; if it shrank, the zero fill ends the text at the right place.
    std::vector<char> buffer(*size, '\0');
    if (!values.read(name, buffer))
        return std::nullopt;
    // Without a NUL in the buffer the search returns its end, and all bytes count as text.
    const auto nul = std::find(buffer.begin(), buffer.end(), '\0');
    std::string text(buffer.begin(), nul);
    if (!text::is_valid_utf8(text))
        return std::nullopt;
    return text;
}

}  // namespace tolvane::platform
