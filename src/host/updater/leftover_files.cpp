#include "host/updater/leftover_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "host/updater/temporary_file.hpp"
#include "log/log.hpp"
#include "platform/unique_fd.hpp"

namespace tolvane::host::updater {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_host::updater";

struct CloseFolder {
    void operator()(DIR* folder) const { closedir(folder); }
};
using Folder = std::unique_ptr<DIR, CloseFolder>;

bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// Removes `name` from `folder` when it is a regular file that nobody holds locked; gives its size
/// when it did, nothing when the file is not one to remove (in use, gone, not a regular file, or
/// replaced on the way), and an error when it could not remove it.
using Outcome = std::expected<std::optional<std::uint64_t>, std::string>;

Outcome remove_if_unheld(int folder, const char* name) {
    const Outcome kept = std::nullopt;
    const auto error = [](std::string_view what) -> Outcome {
        return std::unexpected(fmt::format("{}: {}", what, std::strerror(errno)));
    };
    struct stat seen {};
    if (fstatat(folder, name, &seen, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? kept : error("stat");
    if (!S_ISREG(seen.st_mode))
        return kept;
    // No following a link, and no waiting on a FIFO slipped in since the look above. Closing the
    // descriptor releases the lock.
    const platform::UniqueFd file(
        openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.open())
        return errno == ENOENT || errno == ELOOP ? kept : error("open");
    struct stat opened {};
    if (fstat(file.get(), &opened) != 0)
        return error("fstat");
    if (!same_file(seen, opened))
        return kept;
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? kept : error("flock");
    // With the lock held, the name must still be this file: only that file is removed.
    struct stat named {};
    if (fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(named, opened))
        return kept;
    if (unlinkat(folder, name, 0) != 0)
        return error("unlink");
    return static_cast<std::uint64_t>(opened.st_size);
}

}  // namespace

void remove_leftovers(const std::filesystem::path& executable,
                      const std::vector<std::string_view>& purposes) {
    const auto folder_path = executable.parent_path();
    const Folder folder(opendir(folder_path.c_str()));
    if (!folder) {
        log::warn(LOG_TARGET, "cannot look for leftover update files in {}: {}",
                  folder_path.string(), std::strerror(errno));
        return;
    }
    std::vector<std::string> removed;
    std::uint64_t removed_bytes = 0;
    while (const dirent* entry = readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        const bool ours = std::any_of(purposes.begin(), purposes.end(), [&](auto purpose) {
            return TemporaryFile::is_name_for(executable, purpose, name);
        });
        if (!ours)
            continue;
        const auto outcome = remove_if_unheld(dirfd(folder.get()), entry->d_name);
        if (!outcome) {
            log::warn(LOG_TARGET, "cannot remove the leftover update file {} ({})",
                      (folder_path / name).string(), outcome.error());
        } else if (*outcome) {
            removed.emplace_back(name);
            removed_bytes += **outcome;
        }
    }
    if (!removed.empty())
        log::info(LOG_TARGET, "removed {} leftover update file(s) of {} bytes from {}: {}",
                  removed.size(), removed_bytes, folder_path.string(), fmt::join(removed, ", "));
}

}  // namespace tolvane::host::updater
