/// A fuzz input as a file that the program's readers open by path, without touching the disk.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.hpp"
#include "platform/file_text.hpp"

namespace tolvane::fuzz {

class MemoryFile {
  public:
    explicit MemoryFile(std::string_view content) : fd_(::memfd_create("fuzz-input", MFD_CLOEXEC)) {
        if (fd_ < 0 ||
            ::write(fd_, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
            std::abort();
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    /// Opening it opens the same file anew, with its own offset.
    std::filesystem::path path() const { return "/proc/self/fd/" + std::to_string(fd_); }

  private:
    int fd_;
};

/// A file for a bounded read, and the read's bounds.
struct BoundedFileInput {
    platform::ReadBounds bounds;
    std::string_view content;
};

/// The read's block and limit from the input's first two bytes, small enough that short inputs
/// cross both; the rest is the file's content. Nothing for an input too short to hold them.
inline std::optional<BoundedFileInput> bounded_file_input(const std::uint8_t* data,
                                                          std::size_t size) {
    if (size < 2)
        return std::nullopt;
    return BoundedFileInput{
        .bounds = {.limit = 16 + std::size_t{data[1]} * 4,
                   .block = 1 + static_cast<std::size_t>(data[0] % 16)},
        .content = as_text(data + 2, size - 2),
    };
}

}  // namespace tolvane::fuzz
