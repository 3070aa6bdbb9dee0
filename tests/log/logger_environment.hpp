/// Test scaffolding for the logger set up from the environment.
#pragma once

#include <optional>
#include <string>

#include "support/scoped_env.hpp"

namespace tolvane::testing {

/// Clears every variable the logger's set-up reads and leaves a silent logger behind.
class CleanLoggerEnvironment {
  public:
    CleanLoggerEnvironment() = default;
    ~CleanLoggerEnvironment();

  private:
    ScopedEnv filter_{"TOLVANE_LOG", std::nullopt};
    ScopedEnv style_{"TOLVANE_LOG_STYLE", std::nullopt};
    ScopedEnv no_color_{"NO_COLOR", std::nullopt};
    ScopedEnv clicolor_force_{"CLICOLOR_FORCE", std::nullopt};
    ScopedEnv clicolor_{"CLICOLOR", std::nullopt};
    ScopedEnv term_{"TERM", std::nullopt};
    ScopedEnv ci_{"CI", std::nullopt};
};

}  // namespace tolvane::testing
