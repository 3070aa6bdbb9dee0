#include "host/updater/replace_executable.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace tolvane::host::updater {
namespace {

std::string failure(std::string_view what, const std::filesystem::path& path) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes,
                                           const std::filesystem::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return std::unexpected(failure("cannot write", path));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

/// Fills the temporary file; its descriptor is closed either way.
std::expected<void, std::string> fill(int fd, std::string_view program, mode_t mode,
                                      const std::filesystem::path& path) {
    auto written = write_all(fd, program, path);
    if (written && fchmod(fd, mode) != 0)
        written = std::unexpected(failure("cannot set the permissions of", path));
    if (written && fsync(fd) != 0)
        written = std::unexpected(failure("cannot flush", path));
    if (close(fd) != 0 && written)
        written = std::unexpected(failure("cannot close", path));
    return written;
}

}  // namespace

std::expected<std::filesystem::path, std::string> running_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return std::unexpected("cannot find the running program: " + error.message());
    return path;
}

std::expected<void, std::string> replace_executable(const std::filesystem::path& executable,
                                                    std::string_view program) {
    struct stat old_file {};
    if (stat(executable.c_str(), &old_file) != 0)
        return std::unexpected(failure("cannot read", executable));
    const mode_t mode = (old_file.st_mode & 0777) | S_IXUSR;

    const auto folder = executable.parent_path();
    std::string temporary =
        (folder / ("." + executable.filename().string() + ".update-XXXXXX")).string();
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(failure("cannot create a file in", folder));
    const std::filesystem::path temporary_path = temporary;

    auto done = fill(fd, program, mode, temporary_path);
    if (done && std::rename(temporary.c_str(), executable.c_str()) != 0)
        done = std::unexpected(failure("cannot replace", executable));
    if (!done) {
        unlink(temporary.c_str());
        return done;
    }
    // The rename itself reaches the disk only with the folder.
    if (const int folder_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return {};
}

}  // namespace tolvane::host::updater
