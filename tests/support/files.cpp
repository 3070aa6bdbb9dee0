/*
 * Reads and writes whole files through standard streams, where a file that fails to open reads as
 * empty but a failed write throws.
 */
#include "support/files.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tolvane::testing {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    // A final line end adds no empty line: "a\nb\n" and "a\nb" both give a and b.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // Also catches a failed open, which leaves the stream in a failed state.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace tolvane::testing
