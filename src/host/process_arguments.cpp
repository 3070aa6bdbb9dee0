/*
 * Reads the kernel's record of the command line and cuts it at its NUL bytes; an unreadable record
 * gives an empty list.
 */
#include "host/process_arguments.hpp"

#include <fstream>
#include <iterator>

namespace tolvane::host {

std::vector<std::string> process_arguments() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find('\0', start);
        // Empty arguments are kept: "a", NUL, NUL, "b", NUL gives "a", "" and "b".
        arguments.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

}  // namespace tolvane::host
