/*
 * Copies environment values into strings of their own, keeping an unset variable apart from one
 * set to empty text.
 */
#include "log/environment.hpp"

#include <cstdlib>

#include "text/utf8.hpp"

namespace tolvane::log {

std::optional<std::string> environment_variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    // Copied because later changes to the environment may invalidate the pointer from getenv.
    return std::string(value);
}

std::optional<std::string> utf8_environment_variable(const char* name) {
    auto value = environment_variable(name);
    if (value && !text::is_valid_utf8(*value))
        return std::nullopt;
    return value;
}

}  // namespace tolvane::log
