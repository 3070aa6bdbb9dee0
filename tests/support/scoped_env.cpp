/*
 * Changes the environment or makes a directory on construction and undoes it on destruction.
 * Overlapping changes to one variable must end in reverse order, as nested scopes do, for the
 * first value to come back.
 */
#include "support/scoped_env.hpp"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tolvane::testing {
namespace {

// Keeps an unset variable (nullopt) apart from an empty one, so each can be restored as it was.
std::optional<std::string> get_env(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

// The parameter has been moved from by the time the old value is read, so that read goes through
// name_, which is declared before previous_.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value)
    : name_(std::move(name)), previous_(get_env(name_)) {
    set_env(name_, value);
}

ScopedEnv::~ScopedEnv() {
    set_env(name_, previous_);
}

ScopedPathPrefix::ScopedPathPrefix(const std::string& dir)
    : path_("PATH", [&] {
          const auto old = get_env("PATH");
          // With PATH unset or empty no colon is added, since an empty entry would mean the
          // current directory.
          return old && !old->empty() ? dir + ":" + *old : dir;
      }()) {}

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tolvane-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so the pattern is the path afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::system_error(errno, std::generic_category(), "mkdtemp");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace tolvane::testing
