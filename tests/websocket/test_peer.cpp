#include "websocket/test_peer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <vector>

extern char** environ;

namespace tolvane::testing {
namespace {

std::filesystem::path fixture(std::string_view name) {
    const char* root = std::getenv("TOLVANE_FIXTURES");
    if (root == nullptr)
        throw std::runtime_error("TOLVANE_FIXTURES is not set");
    return std::filesystem::path(root) / "websocket" / name;
}

void check(bool ok, const char* what) {
    if (!ok)
        throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

TestPki::TestPki() {
    const auto command = fixture("make_test_certs.sh").string() + " '" + dir_.path().string() + "'";
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("making test certificates");
}

WsPeer::WsPeer(std::string_view mode, const TestPki& pki) {
    int input[2];
    int output[2];
    check(::pipe2(input, O_CLOEXEC) == 0, "pipe2");
    check(::pipe2(output, O_CLOEXEC) == 0, "pipe2");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);

    std::vector<std::string> args = {"/usr/bin/python3", fixture("ws_peer.py").string(),
                                     std::string(mode), pki.cert_file().string(),
                                     pki.key_file().string()};
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    to_peer_ = input[1];
    from_peer_ = output[0];
    if (spawned != 0) {
        pid_ = -1;
        throw std::system_error(spawned, std::generic_category(), "posix_spawn");
    }

    const auto first = next_line();
    if (!first || !first->starts_with("port "))
        throw std::runtime_error("the peer did not start");
    port_ = std::stoi(first->substr(5));
}

WsPeer::~WsPeer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(to_peer_);
    ::close(from_peer_);
}

std::string WsPeer::base_url() const {
    return "wss://localhost:" + std::to_string(port_);
}

std::optional<std::string> WsPeer::next_line(std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            auto line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd readable{.fd = from_peer_, .events = POLLIN, .revents = 0};
        if (::poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char chunk[4096];
        const auto size = ::read(from_peer_, chunk, sizeof chunk);
        if (size <= 0)
            return std::nullopt;
        pending_.append(chunk, static_cast<std::size_t>(size));
    }
}

void WsPeer::send_line(std::string_view line) {
    std::string text(line);
    text += '\n';
    check(::write(to_peer_, text.data(), text.size()) == static_cast<ssize_t>(text.size()),
          "write to peer");
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace tolvane::testing
