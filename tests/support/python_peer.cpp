/*
 * Starts a Python script as a child process and takes its port from the first line it prints.
 */
#include "support/python_peer.hpp"

#include <chrono>
#include <stdexcept>

namespace tolvane::testing {
namespace {

std::vector<std::string> command(const std::filesystem::path& script,
                                 const std::vector<std::string>& args) {
    // With -u Python does not buffer its output, so the port line reaches the pipe at once, not
    // when a buffer fills.
    std::vector<std::string> words{"/usr/bin/python3", "-u", script.string()};
    words.insert(words.end(), args.begin(), args.end());
    return words;
}

}  // namespace

PythonPeer::PythonPeer(const std::filesystem::path& script, const std::vector<std::string>& args)
    : process_(command(script, args), {}, {.input = true, .errors_in_lines = false}) {
    const auto line = process_.next_line(std::chrono::seconds(20));
    if (!line)
        throw std::runtime_error(script.string() + " printed no port");
    // stoi throws if the line does not start with a number.
    port_ = static_cast<std::uint16_t>(std::stoi(*line));
}

}  // namespace tolvane::testing
