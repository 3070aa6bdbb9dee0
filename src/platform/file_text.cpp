#include "platform/file_text.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/unique_fd.hpp"

namespace tolvane::platform {

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO that no one writes to waits for a writer for ever.
    const UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.open())
        return std::nullopt;
    // Only a regular file has an end: a FIFO may never deliver one, a device may never stop.
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Kernel files (/proc, /sys) report size 0, so read to the end rather than to st_size.
    std::string text;
    std::array<char, 65536> buffer;
    for (;;) {
        const ssize_t count = ::read(file.get(), buffer.data(), buffer.size());
        if (count == 0)
            return text;
        if (count > 0)
            text.append(buffer.data(), static_cast<std::size_t>(count));
        else if (errno != EINTR)
            return std::nullopt;
    }
}

}  // namespace tolvane::platform
