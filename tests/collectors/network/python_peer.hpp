/// A loopback test peer written in Python, started for one test and killed after it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolvane::testing {

/// The path of a peer script kept beside this helper.
std::string peer_script(const std::string& name);

/// Runs /usr/bin/python3 with `script` and `args`; the script prints its bound port on its
/// first output line, which the constructor waits for (bounded).
class PythonPeer {
  public:
    PythonPeer(const std::string& script, const std::vector<std::string>& args = {});
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace tolvane::testing
