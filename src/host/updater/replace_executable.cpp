/*
 * Finds the running program through Linux's /proc and installs a new one over it with the old
 * file's permissions.
 */
#include "host/updater/replace_executable.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tolvane::host::updater {

std::expected<std::filesystem::path, std::string> running_executable() {
    std::error_code error;
    // To be read before the file is replaced: Linux adds " (deleted)" to this link once the file
    // is unlinked.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected("cannot find the running program: " + error.message());
    return path;
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& executable,
                                                    TemporaryFile program) {
    struct stat old_file {};
    if (stat(executable.c_str(), &old_file) != 0)
        return std::unexpected(
            fmt::format("cannot read {}: {}", executable.string(), std::strerror(errno)));
    // Set-uid, set-gid and sticky bits are dropped: 04755 becomes 0755, and 0644 becomes 0744.
    const mode_t mode = (old_file.st_mode & 0777) | S_IXUSR;
    return program.install_as(executable, mode);
}

}  // namespace tolvane::host::updater
