#include "host/updater/temporary_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tolvane::host::updater {
namespace {

std::string failure(std::string_view what, const std::filesystem::path& path) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

}  // namespace

std::expected<TemporaryFile, std::string> TemporaryFile::create_beside(
    const std::filesystem::path& beside, std::string_view purpose) {
    const auto folder = beside.parent_path();
    std::string name =
        (folder / fmt::format(".{}.{}-XXXXXX", beside.filename().string(), purpose)).string();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(failure("cannot create a file in", folder));
    return TemporaryFile(std::move(name), fd);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      installed_(std::exchange(other.installed_, true)) {}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0)
        close(fd_);
    if (!installed_)
        unlink(path_.c_str());
}

std::expected<void, std::string> TemporaryFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return std::unexpected(failure("cannot write", path_));
        bytes.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::size_t>(written);
    }
    return {};
}

std::expected<void, std::string> TemporaryFile::install_as(const std::filesystem::path& target,
                                                           mode_t mode) {
    if (fchmod(fd_, mode) != 0)
        return std::unexpected(failure("cannot set the permissions of", path_));
    if (fsync(fd_) != 0)
        return std::unexpected(failure("cannot flush", path_));
    const int fd = std::exchange(fd_, -1);
    if (close(fd) != 0)
        return std::unexpected(failure("cannot close", path_));
    if (std::rename(path_.c_str(), target.c_str()) != 0)
        return std::unexpected(failure("cannot replace", target));
    installed_ = true;
    // The rename itself reaches the disk only with the folder.
    if (const int folder_fd =
            open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return {};
}

std::expected<MappedFile, std::string> MappedFile::map(int fd, std::size_t size) {
    if (size == 0)
        return MappedFile(nullptr, 0);  // mmap refuses an empty range
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED)
        return std::unexpected(
            fmt::format("cannot map the downloaded file: {}", std::strerror(errno)));
    return MappedFile(data, size);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
    if (data_ != nullptr)
        munmap(data_, size_);
}

}  // namespace tolvane::host::updater
