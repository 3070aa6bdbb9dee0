#include "stderr_capture.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>

namespace tolvane::testing {

StderrCapture::StderrCapture() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed");
    std::fflush(stderr);
    saved_stderr_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    dup2(fds[1], STDERR_FILENO);
    close(fds[1]);
    // Drained while the test runs, so large outputs never block their writers.
    reader_ = std::thread([this, read_end = fds[0]] {
        char buffer[65536];
        for (;;) {
            const ssize_t count = read(read_end, buffer, sizeof buffer);
            if (count <= 0)
                break;
            text_.append(buffer, static_cast<std::size_t>(count));
        }
        close(read_end);
    });
}

StderrCapture::~StderrCapture() {
    if (saved_stderr_ >= 0)
        finish();
}

std::string StderrCapture::finish() {
    std::fflush(stderr);
    // The pipe's last write end closes here, which ends the reader.
    dup2(saved_stderr_, STDERR_FILENO);
    close(saved_stderr_);
    saved_stderr_ = -1;
    reader_.join();
    return std::move(text_);
}

}  // namespace tolvane::testing
