/// Bounded reads of regular files: a whole small file, a file's head as far as its reader needs,
/// a file's end read backwards, a file of any size line by line. None waits on a FIFO or a device,
/// and none reads past its bound, also when the file grows while it is read.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::platform {

/// Most bytes `read_file_text` takes by default: far above any configuration or kernel file.
inline constexpr std::size_t FILE_TEXT_LIMIT = std::size_t{16} << 20;

/// How much a read may hold, and in what steps it reads.
struct ReadBounds {
    std::size_t limit = FILE_TEXT_LIMIT;
    std::size_t block = 65536;  // the largest step; 0 reads as 1
};

/// A part of a file.
struct FilePart {
    std::string bytes;
    /// Whether `bytes` reach the file's far side: its end for a head, its start for a tail.
    bool whole = false;
};

/// Tells, after each block, whether the bytes held so far are all the reader needs.
using EnoughRead = std::function<bool(std::string_view held)>;

/// Takes one line of a file, without its '\n'.
using OnLine = std::function<void(std::string_view line)>;

/// The bytes of the regular file at `path`; nothing when it holds more than `limit` bytes, cannot
/// be opened or read, is not a regular file (a folder, FIFO, device or socket, never waited for)
/// or the path holds a NUL byte.
std::optional<std::string> read_file_text(const std::filesystem::path& path,
                                          std::size_t limit = FILE_TEXT_LIMIT);

/// The file's start, read in steps that start at the file's size (small for a kernel file, which
/// has none) and grow up to a block, until the file ends, `enough` holds after a step, or
/// `bounds.limit` bytes are held; fails as `read_file_text` does for a file that cannot be read.
std::optional<FilePart> read_file_head(const std::filesystem::path& path, ReadBounds bounds,
                                       const EnoughRead& enough = {});

/// The file's end, as far as the file reached when opened: the whole file when it holds at most
/// `bounds.limit` bytes; otherwise block by block backwards from the end until `enough` holds or
/// `bounds.limit` bytes are held. Fails as `read_file_text` does, and when the file shrinks
/// while it is read.
std::optional<FilePart> read_file_tail(const std::filesystem::path& path, ReadBounds bounds,
                                       const EnoughRead& enough);

/// Hands each line of the regular file at `path` to `on_line`, in order, the last one also when
/// no '\n' ends it, holding no more than one line of `line_limit` bytes at a time: a longer line
/// is passed over whole. Whether the file was read to its end; fails as `read_file_text` does for
/// a file that cannot be read, also when a read fails part way.
bool read_file_lines(const std::filesystem::path& path, std::size_t line_limit,
                     const OnLine& on_line);

}  // namespace tolvane::platform
