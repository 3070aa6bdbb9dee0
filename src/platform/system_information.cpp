/*
 * Turns the kernel's text tables under a proc root into CPU, memory and disk records, keeping no
 * state between calls. Memory figures and disk sizes that cannot be had come out as 0 instead of
 * an error. Disks take the longest path: the mount table is split and decoded, filtered by
 * file-system type and by repeats, and the mounts that remain are measured with statvfs. The root
 * path redirects the text tables alone; statvfs asks the running system about each mount point.
 */
#include "platform/system_information.hpp"

#include <sys/statvfs.h>

#include <cmath>

#include "platform/file_text.hpp"
#include "platform/kernel_values.hpp"
#include "platform/proc_info.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace tolvane::platform {
namespace {

bool is_octal_digit(char c) {
    return c >= '0' && c <= '7';
}

// The kernel writes blank, tab, line feed and backslash in mount fields as "\ooo".
std::string decode_mount_field(std::string_view field) {
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three octal digits after the backslash; a shorter or other sequence is copied as
        // it stands.
        if (field[i] == '\\' && i + 3 < field.size() && is_octal_digit(field[i + 1]) &&
            is_octal_digit(field[i + 2]) && is_octal_digit(field[i + 3])) {
            // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            decoded += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0'));
            // Passes the digits, so a decoded backslash is not read again as the start of another
            // escape.
            i += 3;
        } else {
            decoded += field[i];
        }
    }
    return decoded;
}

// FUSE mounts carry their subtype ("fuse.sshfs"); /proc/filesystems knows only "fuse".
std::string_view kernel_fs_type(std::string_view fs_type) {
    // Without a dot, find gives npos and substr keeps the whole name: "ext4" stays "ext4".
    return fs_type.substr(0, fs_type.find('.'));
}

std::uint64_t meminfo_value(const Meminfo& meminfo, std::string_view key) {
    const auto value = meminfo.find(key);
    return value == meminfo.end() ? 0 : value->second;
}

Disk measure(const MountEntry& mount) {
    Disk disk{.name = mount.device, .mount_point = mount.mount_point, .fs_type = mount.fs_type};
    struct statvfs figures {};
    // A mount point that cannot be queried is still listed, with both sizes left at 0.
    if (::statvfs(mount.mount_point.c_str(), &figures) == 0) {
        // Block counts are in units of f_frsize, not f_bsize; the cast comes first so that the
        // product is computed in 64 bits.
        disk.total_bytes = static_cast<std::uint64_t>(figures.f_blocks) * figures.f_frsize;
        disk.available_bytes = static_cast<std::uint64_t>(figures.f_bavail) * figures.f_frsize;
    }
    return disk;
}

}  // namespace

std::vector<Cpu> read_cpus(const std::filesystem::path& proc_root) {
    std::vector<Cpu> cpus;
    for (const auto& entry : read_cpuinfo(proc_root)) {
        const double mhz = entry.mhz.value_or(0.0);
        // Rounds to the nearest whole number, 2799.6 to 2800. The test keeps a negative value from
        // wrapping to a huge unsigned one.
        cpus.push_back({.brand = text::utf8_lossy(entry.model_name),
                        .frequency_mhz = mhz > 0.0 ? static_cast<std::uint64_t>(std::lround(mhz))
                                                   : std::uint64_t{0}});
    }
    return cpus;
}

MemoryFigures read_memory(const std::filesystem::path& proc_root) {
    const auto meminfo = read_meminfo(proc_root);
    MemoryFigures figures;
    figures.total_bytes =
        read_kernel_integer<std::uint64_t>(KernelValues{proc_root}, HW_MEMSIZE).value_or(0);
    // Kernels before 3.14 have no MemAvailable; free memory is the closest they report.
    figures.available_bytes = meminfo.contains("MemAvailable")
                                  ? meminfo_value(meminfo, "MemAvailable")
                                  : meminfo_value(meminfo, "MemFree");
    // Total and available come from separate reads, and total may be 0, so the comparison keeps
    // the unsigned subtraction from wrapping.
    figures.used_bytes = figures.total_bytes > figures.available_bytes
                             ? figures.total_bytes - figures.available_bytes
                             : 0;
    figures.swap_total_bytes = meminfo_value(meminfo, "SwapTotal");
    figures.swap_free_bytes = meminfo_value(meminfo, "SwapFree");
    return figures;
}

std::vector<MountEntry> parse_mounts(std::string_view table) {
    std::vector<MountEntry> mounts;
    for (const auto line : text::split_lines(table)) {
        // The kernel escapes blank and tab inside a field but leaves other white space (a
        // no-break space in a folder name) as it is.
        const auto fields = text::split_blanks(line);
        if (fields.size() < 3)
            continue;
        // Decoding has to follow splitting: "/mnt/My\040Disk" decoded first would break into two
        // fields and shift the type.
        mounts.push_back({.device = decode_mount_field(fields[0]),
                          .mount_point = decode_mount_field(fields[1]),
                          .fs_type = decode_mount_field(fields[2])});
    }
    return mounts;
}

std::set<std::string, std::less<>> parse_nodev_filesystems(std::string_view listing) {
    std::set<std::string, std::less<>> types;
    for (const auto line : text::split_lines(listing)) {
        const auto fields = text::split_blanks(line);
        if (fields.size() == 2 && fields[0] == "nodev")
            types.emplace(fields[1]);
    }
    return types;
}

std::vector<MountEntry> local_mounts(const std::vector<MountEntry>& mounts,
                                     const std::set<std::string, std::less<>>& nodev_types) {
    std::vector<MountEntry> kept;
    // Both sets hold views into the strings of `mounts`, which stay put during the loop; strings
    // in `kept` may move as it grows.
    std::set<std::string_view> devices;
    std::set<std::string_view> mount_points;
    for (const auto& mount : mounts) {
        // Runs before anything is recorded, so a pseudo file system cannot claim a mount point and
        // hide a disk mounted there.
        if (nodev_types.contains(kernel_fs_type(mount.fs_type)))
            continue;
        // Either match is enough and the earlier line wins: with /dev/sda1 on / and then on /home,
        // only / is kept.
        if (devices.contains(mount.device) || mount_points.contains(mount.mount_point))
            continue;
        devices.insert(mount.device);
        mount_points.insert(mount.mount_point);
        kept.push_back(mount);
    }
    return kept;
}

std::vector<Disk> read_disks(const std::filesystem::path& proc_root) {
    const auto mounts_text = read_file_text(proc_root / "mounts");
    if (!mounts_text)
        return {};
    const auto filesystems_text = read_file_text(proc_root / "filesystems");
    // Without the listing the set is empty, so no mount is left out for its type.
    const auto nodev_types = parse_nodev_filesystems(filesystems_text.value_or(""));

    std::vector<Disk> disks;
    for (const auto& mount : local_mounts(parse_mounts(*mounts_text), nodev_types)) {
        disks.push_back(measure(mount));
    }
    return disks;
}

}  // namespace tolvane::platform
