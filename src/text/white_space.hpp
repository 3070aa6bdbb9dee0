/// Unicode white space and lines in the texts that commands and files hand us.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::text {

/// The text without leading and trailing Unicode white space (the White_Space property).
std::string_view trim_white_space(std::string_view text);

/// The pieces between runs of Unicode white space, empty pieces dropped.
std::vector<std::string_view> split_white_space(std::string_view text);

/// The pieces between runs of blanks and tabs only, empty pieces dropped: the field separators of
/// system tables (mount table, resolver configuration) that keep other white space inside fields.
std::vector<std::string_view> split_blanks(std::string_view text);

/// The pieces between each `separator`, empty pieces kept ("a..b" gives "a", "", "b").
std::vector<std::string_view> split(std::string_view text, char separator);

/// The lines of a text, split at line feeds; a carriage return before a line feed is dropped.
std::vector<std::string_view> split_lines(std::string_view text);

}  // namespace tolvane::text
