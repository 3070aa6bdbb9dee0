/// One read from a file descriptor, retried when a signal interrupts it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>

namespace tolvane::platform {

/// Reads up to `count` bytes at `offset` (the file position when `offset` is null); the count
/// read, 0 at the end, nothing on an error (with `errno` set).
inline std::optional<std::size_t> read_some(int fd, char* into, std::size_t count,
                                            const off_t* offset = nullptr) {
    for (;;) {
        const ssize_t got = offset ? ::pread(fd, into, count, *offset) : ::read(fd, into, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            return std::nullopt;
    }
}

}  // namespace tolvane::platform
