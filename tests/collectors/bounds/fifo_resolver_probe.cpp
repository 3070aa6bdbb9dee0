// Runs one reachability check while a file of the system resolver is a FIFO that no one writes
// to (made at the path given last), so whatever opens it waits for ever:
//   http URL FIFO          the HTTP probe of URL, which resolves through the system, while
//                          /etc/resolv.conf is the FIFO;
//   dns NAME CONF FIFO     the DNS check of NAME with its own configuration CONF, likewise;
//   hosts NAME CONF FIFO   that DNS check while /etc/hosts is the FIFO.
// Prints "http=true|false", "dns=true|false" or "hosts=true|false" once the check returns, or
// "skip: <reason>" when this machine gives no private mount namespace.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "collectors/network/connectivity.hpp"
#include "collectors/section_runtime.hpp"

namespace {

int skip(const char* step) {
    std::printf("skip: %s: %s\n", step, std::strerror(errno));
    return 0;
}

bool write_text(const char* path, const std::string& text) {
    std::ofstream file(path);
    file << text;
    file.flush();
    return file.good();
}

// Root makes a mount namespace of its own; a plain user makes one inside a user namespace of
// their own, where they are root.
bool own_mount_namespace() {
    if (::unshare(CLONE_NEWNS) == 0)
        return true;
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    return ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0 &&
           write_text("/proc/self/setgroups", "deny") &&
           write_text("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           write_text("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    namespace collectors = tolvane::collectors;
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (!(mode == "http" && argc == 4) && !((mode == "dns" || mode == "hosts") && argc == 5))
        return 2;
    const char* fifo = argv[argc - 1];
    // Before any thread starts: a multi-threaded process cannot leave its mount namespace.
    if (!own_mount_namespace())
        return skip("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return skip("private mounts");
    if (::mkfifo(fifo, 0644) != 0)
        return skip("mkfifo");
    const char* covered = mode == "hosts" ? "/etc/hosts" : "/etc/resolv.conf";
    if (::mount(fifo, covered, nullptr, MS_BIND, nullptr) != 0)
        return skip("bind mount");

    bool passed = false;
    if (mode == "http") {
        auto probe = collectors::check_http(argv[2], {.connect = 1000ms, .total = 2000ms});
        passed = collectors::block_on_section(std::move(probe));
    } else {
        auto check = collectors::check_dns(argv[2], {.resolv_conf = argv[3]});
        passed = collectors::block_on_section(std::move(check));
    }
    std::printf("%s=%s\n", argv[1], passed ? "true" : "false");
    std::fflush(stdout);
    return 0;
}
