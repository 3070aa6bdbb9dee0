/// A desktop default handler for web, mail and phone links that notes every URL it opens,
/// installed through the XDG directories of a test's own.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/scoped_env.hpp"

namespace tolvane::testing {

class DefaultUrlHandler {
  public:
    DefaultUrlHandler();

    /// XDG_DATA_HOME, XDG_CONFIG_HOME and the record file's variable, for a program or for
    /// this process (before GIO first looks up an application).
    std::map<std::string, std::string> environment() const;

    /// The URLs opened so far, in order.
    std::vector<std::string> opened() const;

  private:
    TempDir dir_;
};

}  // namespace tolvane::testing
