/// A loopback test peer written in Python, started for one test and killed after it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/child_process.hpp"

namespace tolvane::testing {

/// Runs /usr/bin/python3 with `script` and `args`, standard input a pipe; the script prints
/// its bound port on its first output line, which the constructor waits for (bounded). Its
/// standard error stays the test's.
class PythonPeer {
  public:
    PythonPeer(const std::filesystem::path& script, const std::vector<std::string>& args = {});

    std::uint16_t port() const { return port_; }

    /// The script's output after the port line, one line at a time (`ChildProcess::next_line`).
    ChildProcess& process() { return process_; }

  private:
    ChildProcess process_;
    std::uint16_t port_ = 0;
};

}  // namespace tolvane::testing
