/*
 * Tries a program name in each directory of a colon-separated list and returns the first match.
 * The overload without a list takes PATH from the environment and passes it on.
 */
#include "platform/search_path.hpp"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tolvane::platform {
namespace {

bool is_executable_file(const std::filesystem::path& candidate) {
    std::error_code error;
    // Directories usually carry execute permission too and would pass `access` alone, hence the
    // file type test. The error code makes a missing candidate count as no match, without an
    // exception.
    return std::filesystem::is_regular_file(candidate, error) &&
           ::access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_program(std::string_view program,
                                                  std::string_view search_path) {
    if (program.empty() || program.find('/') != std::string_view::npos)
        return std::nullopt;
    while (true) {
        const std::size_t end = search_path.find(':');
        const std::string_view directory = search_path.substr(0, end);
        // An empty entry would mean the working directory: not a place to pick programs from.
        if (!directory.empty()) {
            std::filesystem::path candidate = std::filesystem::path(directory) / program;
            if (is_executable_file(candidate))
                return candidate;
        }
        // Tested after the candidate, so the last directory is still tried. "/a::/b" looks in
        // "/a", skips the empty entry and looks in "/b".
        if (end == std::string_view::npos)
            return std::nullopt;
        search_path.remove_prefix(end + 1);
    }
}

std::optional<std::filesystem::path> find_program(std::string_view program) {
    const char* search_path = std::getenv("PATH");
    if (search_path == nullptr)
        return std::nullopt;
    return find_program(program, search_path);
}

}  // namespace tolvane::platform
