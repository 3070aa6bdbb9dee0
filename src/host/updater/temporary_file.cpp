#include "host/updater/temporary_file.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace tolvane::host::updater {
namespace {

// mkostemp replaces the six X with letters and digits.
constexpr std::string_view UNIQUE_PART = "XXXXXX";
// A run cleaning up may take a new file in the moment before its creator locks it; the creator
// then starts over with another name, a few times at most.
constexpr int CREATE_ATTEMPTS = 4;

std::string failure(std::string_view what, const std::filesystem::path& path) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

std::string name_prefix(const std::filesystem::path& beside, std::string_view purpose) {
    return fmt::format(".{}.{}-", beside.filename().string(), purpose);
}

bool is_letter_or_digit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::expected<TemporaryFile, std::string> TemporaryFile::create_beside(
    const std::filesystem::path& beside, std::string_view purpose) {
    const auto folder = beside.parent_path();
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        std::string name =
            (folder / fmt::format("{}{}", name_prefix(beside, purpose), UNIQUE_PART)).string();
        const int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            return std::unexpected(failure("cannot create a file in", folder));
        TemporaryFile file(std::move(name), fd);
        const bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (!locked && errno != EWOULDBLOCK)
            return std::unexpected(failure("cannot lock", file.path()));
        struct stat created {};
        if (locked && fstat(fd, &created) != 0)
            return std::unexpected(failure("cannot read", file.path()));
        if (locked && created.st_nlink > 0)
            return file;
        // Taken by a clean-up: its name is gone or about to go, and may already be another's.
        file.installed_ = true;
    }
    return std::unexpected(fmt::format(
        "cannot create a file in {}: it was removed as soon as it was made", folder.string()));
}

bool TemporaryFile::is_name_for(const std::filesystem::path& beside, std::string_view purpose,
                                std::string_view name) {
    const auto prefix = name_prefix(beside, purpose);
    if (name.size() != prefix.size() + UNIQUE_PART.size() || !name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(), is_letter_or_digit);
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      installed_(std::exchange(other.installed_, true)) {}

TemporaryFile::~TemporaryFile() {
    // Removed while still locked, so a clean-up never sees it unlocked under this name.
    if (!installed_)
        unlink(path_.c_str());
    if (fd_ >= 0)
        close(fd_);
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
    // Renamed while still locked, for the same reason as in the destructor; the data is on disk
    // already, so closing afterwards has nothing left to lose.
    if (std::rename(path_.c_str(), target.c_str()) != 0)
        return std::unexpected(failure("cannot replace", target));
    installed_ = true;
    close(std::exchange(fd_, -1));
    // The rename itself reaches the disk only with the folder.
    if (const int folder_fd =
            open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder_fd >= 0) {
        fsync(folder_fd);
        close(folder_fd);
    }
    return {};
}

std::expected<MappedFile, std::string> MappedFile::map(const TemporaryFile& file) {
    if (file.size() == 0)
        return MappedFile(nullptr, 0);  // mmap refuses an empty range
    void* data = mmap(nullptr, file.size(), PROT_READ, MAP_PRIVATE, file.descriptor(), 0);
    if (data == MAP_FAILED)
        return std::unexpected(failure("cannot map", file.path()));
    return MappedFile(data, file.size());
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedFile::~MappedFile() {
    if (data_ != nullptr)
        munmap(data_, size_);
}

}  // namespace tolvane::host::updater
