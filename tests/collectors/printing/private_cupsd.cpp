#include "private_cupsd.hpp"

#include <fmt/format.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "platform/search_path.hpp"
#include "support/files.hpp"
#include "support/wait.hpp"

namespace tolvane::testing {
namespace {

constexpr std::chrono::seconds START_LIMIT{20};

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

// The scheduler and its administration tools live in the sbin folders, which a plain user's
// search path leaves out.
std::string cups_program(const std::string& name) {
    for (const auto& found : {tolvane::platform::find_program(name),
                              tolvane::platform::find_program(name, "/usr/sbin:/sbin")}) {
        if (found)
            return found->string();
    }
    return name;
}

// Whoever runs the scheduler administers it: root through the "root" group, with the helpers run
// as "lp" (present wherever CUPS is) so the set-up does not hang on the build's defaults; a plain
// user through their own group, with everything run as themselves.
std::string identity_configuration() {
    if (::geteuid() == 0)
        return "User lp\nGroup lp\nSystemGroup root\n";
    const group* own = ::getgrgid(::getegid());
    return fmt::format("SystemGroup {}\n", own ? own->gr_name : std::to_string(::getegid()));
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

void PrivateCupsd::write_configuration() const {
    const std::filesystem::path& dir = dir_.path();
    for (const char* folder : {"root", "spool", "spool/tmp", "state", "cache", "log"}) {
        std::filesystem::create_directories(dir / folder);
    }
    std::ofstream{dir / "cups-files.conf"} << fmt::format(
        "ServerRoot {0}/root\nRequestRoot {0}/spool\nTempDir {0}/spool/tmp\nStateDir {0}/state\n"
        "CacheDir {0}/cache\nErrorLog {0}/log/error_log\nAccessLog {0}/log/access_log\n"
        "PageLog {0}/log/page_log\nPrintcap {0}/printcap\nFileDevice Yes\n{1}",
        dir.string(), identity_configuration());
    std::ofstream{dir / "cupsd.conf"} << fmt::format(
        "Listen {}\nLogLevel warn\nBrowsing No\n<Location />\n  Order allow,deny\n  Allow all\n"
        "</Location>\n",
        socket_.string());
}

void PrivateCupsd::start() {
    const std::filesystem::path& dir = dir_.path();
    try {
        cupsd_ = std::make_unique<ChildProcess>(std::vector<std::string>{
            cups_program("cupsd"), "-f", "-c", (dir / "cupsd.conf").string(), "-s",
            (dir / "cups-files.conf").string()});
    } catch (const std::runtime_error&) {
        problem_ = "cupsd could not be started";
        return;
    }
    if (!wait_until_listening()) {
        problem_ = fmt::format("cupsd did not listen on {}:\n{}{}", socket_.string(),
                               cupsd_->output(), read_file(dir / "log" / "error_log"));
    }
}

bool PrivateCupsd::wait_until_listening() {
    bool listening = false;
    eventually(
        [&] {
            listening = can_connect(socket_);
            return listening || cupsd_->wait_for_exit(std::chrono::milliseconds(0)).has_value();
        },
        START_LIMIT);
    return listening;
}

int PrivateCupsd::admin(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> command = {cups_program(program), "-h", socket_.string()};
    command.insert(command.end(), args.begin(), args.end());
    try {
        ChildProcess tool(command);
        return tool.wait_for_exit(START_LIMIT).value_or(-1);
    } catch (const std::runtime_error&) {
        return -1;
    }
}

}  // namespace tolvane::testing
