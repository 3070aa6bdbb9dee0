#include "log/stderr_sink.hpp"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace tolvane::log {

void write_to_stderr(std::string_view text) noexcept {
    // A pipe splits writes larger than PIPE_BUF, so one write(2) alone would not keep
    // concurrent records apart.
    static std::mutex stderr_mutex;
    const std::lock_guard lock(stderr_mutex);
    while (!text.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace tolvane::log
