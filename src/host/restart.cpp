#include "host/restart.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/process_arguments.hpp"

namespace tolvane::host {
namespace {

/// The path the running executable was loaded from. An update replaces the file, and the
/// kernel then names the old one "<path> (deleted)"; the new file at the path is the one to start.
std::string executable_path() {
    std::error_code error;
    std::string path = std::filesystem::read_symlink("/proc/self/exe", error).string();
    constexpr std::string_view DELETED = " (deleted)";
    if (path.ends_with(DELETED))
        path.resize(path.size() - DELETED.size());
    return path;
}

}  // namespace

std::string restart_process() {
    const std::string path = executable_path();
    auto arguments = process_arguments();
    if (path.empty() || arguments.empty())
        return "the running executable cannot be found";
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::fflush(nullptr);
    // The new program must not inherit the old one's windows, sockets and pipes.
    ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execv(path.c_str(), argv.data());
    return fmt::format("cannot start {}: {}", path, std::generic_category().message(errno));
}

}  // namespace tolvane::host
