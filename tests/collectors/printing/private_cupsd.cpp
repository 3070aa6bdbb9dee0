#include "private_cupsd.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace tolvane::testing {
namespace {

constexpr std::chrono::seconds START_LIMIT{20};
constexpr std::chrono::seconds STOP_LIMIT{10};
constexpr std::chrono::milliseconds POLL_INTERVAL{20};

/// Runs a program with its standard error appended to `log`; its pid, or -1.
pid_t spawn(const std::vector<std::string>& command, const std::filesystem::path& log) {
    std::vector<char*> argv;
    for (const std::string& arg : command)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed == 0 ? pid : -1;
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool can_connect(const std::filesystem::path& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

std::string file_text(const std::filesystem::path& path) {
    std::ostringstream text;
    text << std::ifstream{path}.rdbuf();
    return text.str();
}

}  // namespace

PrivateCupsd::PrivateCupsd()
    : socket_{dir_.path() / "cups.sock"},
      server_{"CUPS_SERVER", socket_.string()},
      // No lpoptions of the machine or the user may change the default flag.
      home_{"HOME", dir_.path().string()},
      server_root_{"CUPS_SERVERROOT", (dir_.path() / "root").string()} {
    write_configuration();
    start();
}

PrivateCupsd::~PrivateCupsd() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + STOP_LIMIT;
    while (waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            return;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
}

void PrivateCupsd::write_configuration() const {
    const std::filesystem::path& dir = dir_.path();
    for (const char* folder : {"root", "spool", "spool/tmp", "state", "cache", "log"}) {
        std::filesystem::create_directories(dir / folder);
    }
    // User, Group and SystemGroup spelled out so the set-up does not hang on the build's
    // defaults: as root the scheduler runs its helpers as "lp" (present wherever CUPS is), and
    // root administers through the socket as a member of SystemGroup.
    std::ofstream{dir / "cups-files.conf"} << fmt::format(
        "ServerRoot {0}/root\nRequestRoot {0}/spool\nTempDir {0}/spool/tmp\nStateDir {0}/state\n"
        "CacheDir {0}/cache\nErrorLog {0}/log/error_log\nAccessLog {0}/log/access_log\n"
        "PageLog {0}/log/page_log\nPrintcap {0}/printcap\nFileDevice Yes\nUser lp\nGroup lp\n"
        "SystemGroup root\n",
        dir.string());
    std::ofstream{dir / "cupsd.conf"} << fmt::format(
        "Listen {}\nLogLevel warn\nBrowsing No\n<Location />\n  Order allow,deny\n  Allow all\n"
        "</Location>\n",
        socket_.string());
}

void PrivateCupsd::start() {
    const std::filesystem::path& dir = dir_.path();
    pid_ = spawn({"cupsd", "-f", "-c", (dir / "cupsd.conf").string(), "-s",
                  (dir / "cups-files.conf").string()},
                 dir / "log" / "cupsd.out");
    if (pid_ <= 0) {
        problem_ = "cupsd could not be started";
        return;
    }
    if (!wait_until_listening()) {
        problem_ =
            fmt::format("cupsd did not listen on {}:\n{}{}", socket_.string(),
                        file_text(dir / "log" / "cupsd.out"), file_text(dir / "log" / "error_log"));
    }
}

bool PrivateCupsd::wait_until_listening() {
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        if (can_connect(socket_))
            return true;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(POLL_INTERVAL);
    }
    return false;
}

int PrivateCupsd::admin(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> command = {program, "-h", socket_.string()};
    command.insert(command.end(), args.begin(), args.end());
    const pid_t pid = spawn(command, dir_.path() / "log" / "admin.out");
    return pid > 0 ? wait_for_exit(pid) : -1;
}

}  // namespace tolvane::testing
