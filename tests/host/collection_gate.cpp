/*
 * Makes a FIFO that holds its reader back until a test opens it for writing, and builds the
 * environment that leads a program to it. The gate must exist before the environment is built and
 * must outlive the waiting program, which its destructor releases if open() has not.
 */
#include "collection_gate.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/fixtures.hpp"
#include "support/wait.hpp"
#include "window_program.hpp"

namespace tolvane::testing {

using namespace std::chrono_literals;

CollectionGate::CollectionGate() {
    if (::mkfifo(path().c_str(), 0600) != 0)
        throw std::runtime_error("mkfifo failed");
}

CollectionGate::~CollectionGate() {
    // Never leave the stand-in blocked behind a failed test.
    if (!opened_)
        eventually([this] { return try_open(); }, 2s);
}

std::string CollectionGate::path() const {
    return (dir_.path() / "gate").string();
}

bool CollectionGate::open() {
    // The result is kept so that the destructor tries again only after a failure.
    return opened_ = eventually([this] { return try_open(); }, WAIT_LIMIT);
}

bool CollectionGate::try_open() const {
    // With O_NONBLOCK, opening a FIFO for writing fails while nobody has it open for reading, so
    // success shows that the reader has arrived.
    const int fd = ::open(path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

std::map<std::string, std::string> sample_report_environment(const XvfbDisplay& display,
                                                             const TempDir& home,
                                                             const RefusingPort& proxy,
                                                             const CollectionGate& gate) {
    auto environment = window_environment(display, home, proxy);
    environment["PATH"] = fixture_path("host/gated").string() + ":" + std::getenv("PATH");
    environment["TOLVANE_TEST_GATE"] = gate.path();
    environment["TOLVANE_TEST_PAGE_FIXTURES"] = TOLVANE_PAGE_FIXTURES;
    return environment;
}

}  // namespace tolvane::testing
