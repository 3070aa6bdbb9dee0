/// Reading the environment variables the logger is configured from.
#pragma once

#include <optional>
#include <string>

namespace tolvane::log {

/// The variable's value, or nothing when it is unset.
std::optional<std::string> environment_variable(const char* name);

/// The variable's value, or nothing when it is unset or not valid UTF-8.
std::optional<std::string> utf8_environment_variable(const char* name);

}  // namespace tolvane::log
