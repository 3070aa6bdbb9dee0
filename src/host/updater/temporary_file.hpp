/// Files the updater writes beside the program before anything replaces it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

/// A new file with a hidden unique name in the folder of another file, readable and writable by
/// its owner only. It holds an exclusive flock for its whole life, so that a run cleaning up
/// after interrupted ones can tell it is in use. It is removed when it goes away, unless it has
/// been renamed into place.
class TemporaryFile {
  public:
    /// Creates ".<name of beside>.<purpose>-XXXXXX" in the folder of `beside`.
    static std::expected<TemporaryFile, std::string> create_beside(
        const std::filesystem::path& beside, std::string_view purpose);

    /// Whether `name` is one that `create_beside(beside, purpose)` may give.
    static bool is_name_for(const std::filesystem::path& beside, std::string_view purpose,
                            std::string_view name);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile();

    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }
    /// How many bytes `write` has written.
    std::size_t size() const { return size_; }

    /// Appends `bytes` at the end of what was written.
    std::expected<void, std::string> write(std::string_view bytes);

    /// Gives the file `mode`, flushes it to disk, closes it and renames it over `target`, which
    /// then holds either its old content or all of the new at every moment.
    std::expected<void, std::string> install_as(const std::filesystem::path& target, mode_t mode);

  private:
    TemporaryFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}

    std::filesystem::path path_;
    int fd_ = -1;
    std::size_t size_ = 0;
    bool installed_ = false;
};

/// A read-only view of a whole file's bytes, mapped rather than read, so that a large file costs
/// the page cache and not the heap.
class MappedFile {
  public:
    /// Maps what has been written to `file`.
    static std::expected<MappedFile, std::string> map(const TemporaryFile& file);

    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&&) = delete;
    ~MappedFile();

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }

  private:
    MappedFile(void* data, std::size_t size) : data_(data), size_(size) {}

    void* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tolvane::host::updater
