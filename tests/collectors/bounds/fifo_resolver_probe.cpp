// Runs the HTTP probe of argv[1] while the system resolver's configuration is a FIFO that no
// one writes to (made at argv[2]), so every lookup through it waits for ever. Prints
// "reachable=true|false" once the probe returns, or "skip: <reason>" when this machine gives
// no private mount namespace.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "collectors/network/connectivity.hpp"
#include "collectors/section_runtime.hpp"

namespace {

int skip(const char* step) {
    std::printf("skip: %s: %s\n", step, std::strerror(errno));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    if (argc != 3)
        return 2;
    // Before any thread starts: a multi-threaded process cannot leave its mount namespace.
    if (::unshare(CLONE_NEWNS) != 0)
        return skip("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return skip("private mounts");
    if (::mkfifo(argv[2], 0644) != 0)
        return skip("mkfifo");
    if (::mount(argv[2], "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return skip("bind mount");

    auto probe = tolvane::collectors::check_http(argv[1], {.connect = 1000ms, .total = 2000ms});
    const bool reachable = tolvane::collectors::block_on_section(std::move(probe));
    std::printf("reachable=%s\n", reachable ? "true" : "false");
    std::fflush(stdout);
    return 0;
}
