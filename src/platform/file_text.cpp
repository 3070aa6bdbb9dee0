#include "platform/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/read_some.hpp"
#include "platform/unique_fd.hpp"

namespace tolvane::platform {
namespace {

struct RegularFile {
    UniqueFd fd;
    std::size_t size = 0;  // as the file system reports it; 0 for kernel files (/proc, /sys)
};

std::optional<RegularFile> open_regular_file(const std::filesystem::path& path) {
    // open() would stop at the NUL and read another file.
    if (path.native().find('\0') != std::string::npos)
        return std::nullopt;
    // Without O_NONBLOCK, opening a FIFO that no one writes to waits for a writer for ever.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.open())
        return std::nullopt;
    // Only a regular file has an end: a FIFO may never deliver one, a device may never stop.
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return RegularFile{std::move(fd), static_cast<std::size_t>(status.st_size)};
}

std::size_t block_size(const ReadBounds& bounds) {
    return std::max<std::size_t>(bounds.block, 1);
}

/// What a head's first read asks for when the file system gives no size (kernel files).
constexpr std::size_t SMALL_FIRST_READ = 4096;

/// Appends what one read of up to `count` bytes gives to `bytes`, without filling the room for
/// it first; the count read, 0 at the end, nothing on an error.
std::optional<std::size_t> append_read(int fd, std::string& bytes, std::size_t count) {
    const std::size_t held = bytes.size();
    std::optional<std::size_t> got;
    bytes.resize_and_overwrite(held + count, [&](char* data, std::size_t) {
        got = read_some(fd, data + held, count);
        return held + got.value_or(0);
    });
    return got;
}

}  // namespace

std::optional<std::string> read_file_text(const std::filesystem::path& path, std::size_t limit) {
    auto head = read_file_head(path, {.limit = limit});
    if (!head || !head->whole)
        return std::nullopt;
    return std::move(head->bytes);
}

std::optional<FilePart> read_file_head(const std::filesystem::path& path, ReadBounds bounds,
                                       const EnoughRead& enough) {
    auto file = open_regular_file(path);
    if (!file)
        return std::nullopt;
    // Small files are the common case (down to each process's name), so the first read asks for
    // the file's size and one byte more, leaving room for the read that sees the end; kernel
    // files report size 0 and start small. Reads then double, up to a block at a time.
    FilePart head;
    std::size_t wanted = file->size > 0 ? file->size + 1 : SMALL_FIRST_READ;
    while (head.bytes.size() < bounds.limit) {
        const std::size_t count =
            std::min({wanted, block_size(bounds), bounds.limit - head.bytes.size()});
        const auto got = append_read(file->fd.get(), head.bytes, count);
        if (!got)
            return std::nullopt;
        if (*got == 0) {
            head.whole = true;
            return head;
        }
        if (enough && enough(head.bytes))
            return head;
        // A short read leaves room for the next; a full one asks for as much as is held.
        wanted = *got < count ? count - *got : head.bytes.size();
    }
    // At the limit: whole only when nothing follows.
    char next = 0;
    const auto got = read_some(file->fd.get(), &next, 1);
    if (!got)
        return std::nullopt;
    head.whole = *got == 0;
    return head;
}

std::optional<FilePart> read_file_tail(const std::filesystem::path& path, ReadBounds bounds,
                                       const EnoughRead& enough) {
    auto file = open_regular_file(path);
    if (!file)
        return std::nullopt;
    const bool fits = file->size <= bounds.limit;
    const std::size_t wanted = std::min(file->size, bounds.limit);
    // Filled from its back; the held bytes are always its last `held` ones.
    std::string buffer(wanted, '\0');
    std::size_t held = 0;
    while (held < wanted) {
        const std::size_t count = std::min(block_size(bounds), wanted - held);
        const auto offset = static_cast<off_t>(file->size - held - count);
        char* into = buffer.data() + (wanted - held - count);
        for (std::size_t done = 0; done < count;) {
            const off_t at = offset + static_cast<off_t>(done);
            const auto got = read_some(file->fd.get(), into + done, count - done, &at);
            if (!got || *got == 0)
                return std::nullopt;  // an error, or the file shrank under us
            done += *got;
        }
        held += count;
        if (!fits && enough(std::string_view(buffer).substr(wanted - held)))
            break;
    }
    buffer.erase(0, wanted - held);
    return FilePart{std::move(buffer), held == file->size};
}

bool read_file_lines(const std::filesystem::path& path, std::size_t line_limit,
                     const OnLine& on_line) {
    auto file = open_regular_file(path);
    if (!file)
        return false;
    // Room for the longest line and its '\n'; what a read leaves unfinished moves to the front.
    const std::size_t room = line_limit + 1;
    const auto buffer = std::make_unique_for_overwrite<char[]>(room);
    std::size_t held = 0;
    bool passing_over = false;  // the rest of a line too long to hold
    for (;;) {
        const auto got = read_some(file->fd.get(), buffer.get() + held, room - held);
        if (!got)
            return false;
        if (*got == 0) {
            if (held > 0 && !passing_over)
                on_line({buffer.get(), held});
            return true;
        }
        const char* const end = buffer.get() + held + *got;
        const char* start = buffer.get();
        const char* search = buffer.get() + held;  // the bytes held before hold no '\n'
        while (const auto* newline =
                   static_cast<const char*>(std::memchr(search, '\n', end - search))) {
            if (!passing_over)
                on_line({start, static_cast<std::size_t>(newline - start)});
            passing_over = false;
            start = search = newline + 1;
        }
        held = passing_over ? 0 : static_cast<std::size_t>(end - start);
        if (held == room) {
            passing_over = true;
            held = 0;
        }
        std::memmove(buffer.get(), start, held);
    }
}

}  // namespace tolvane::platform
