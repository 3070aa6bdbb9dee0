/// Finding a program by name on the search path, as the shell does before running it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace tolvane::platform {

/// The first executable regular file named `program` in the directories of `search_path`
/// (colon-separated, in order; empty entries are skipped). A name with a slash is no program name.
std::optional<std::filesystem::path> find_program(std::string_view program,
                                                  std::string_view search_path);

/// The same lookup over the process's PATH; nothing when PATH is unset.
std::optional<std::filesystem::path> find_program(std::string_view program);

}  // namespace tolvane::platform
