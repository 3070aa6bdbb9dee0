/*
 * Starts a Python script as a child process and learns its port from the first line it prints. The
 * constructor connects the child's standard output to a pipe, spawns it and reads byte by byte
 * until a newline, the deadline or end of file; without a full line it kills and reaps the child
 * before throwing. The destructor does the same kill and reap.
 */
#include "python_peer.hpp"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace tolvane::testing {

std::string peer_script(const std::string& name) {
    return (std::filesystem::path(__FILE__).parent_path() / name).string();
}

PythonPeer::PythonPeer(const std::string& script, const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    // `-u` turns off output buffering, so the port line arrives at once.
    std::vector<std::string> words{"/usr/bin/python3", "-u", script};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken only once `words` is complete, since growing it could move the
    // strings.
    for (auto& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that exits early shows up as end of file instead
    // of using up the 20 seconds.
    close(pipe_fds[1]);
    if (spawned != 0) {
        close(pipe_fds[0]);
        throw std::runtime_error("cannot start " + script);
    }
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!line.ends_with('\n')) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd entry{.fd = pipe_fds[0], .events = POLLIN, .revents = 0};
        char c;
        if (left.count() <= 0 || poll(&entry, 1, static_cast<int>(left.count())) <= 0 ||
            read(pipe_fds[0], &c, 1) != 1) {
            break;
        }
        line += c;
    }
    close(pipe_fds[0]);
    if (!line.ends_with('\n')) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error(script + " printed no port");
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line));
}

PythonPeer::~PythonPeer() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
}

}  // namespace tolvane::testing
