/// Whole files read and written by tests.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::testing {

/// The bytes of `path`; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
/// The lines of `path` without their line ends; none when it cannot be read.
std::vector<std::string> read_lines(const std::filesystem::path& path);
/// Replaces `path` with `content`; throws when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view content);

}  // namespace tolvane::testing
