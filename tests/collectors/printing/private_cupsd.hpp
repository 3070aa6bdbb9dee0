/// A CUPS scheduler of the test's own: private configuration, folders and socket.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/scoped_env.hpp"

namespace tolvane::testing {

/// Starts cupsd in the foreground, as whoever runs the test, on a Unix socket and spool in a fresh
/// folder, and points the CUPS client library at it (CUPS_SERVER; LPDEST and PRINTER cleared)
/// until destroyed.
class PrivateCupsd {
  public:
    PrivateCupsd();

    /// Whether the scheduler started and accepts connections; otherwise `problem` says why.
    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

    const std::filesystem::path& socket() const { return socket_; }

    /// Runs a CUPS administration command, found on the search path or in the sbin folders,
    /// against this scheduler ("-h <socket>" is put after the program name); its exit status (128 +
    /// signal when killed), or -1 when it could not run or did not end in time.
    int admin(const std::string& program, const std::vector<std::string>& args) const;

  private:
    void write_configuration() const;
    void start();
    bool wait_until_listening();

    TempDir dir_;
    std::filesystem::path socket_;
    ScopedEnv server_;
    ScopedEnv lpdest_{"LPDEST", std::nullopt};
    ScopedEnv printer_{"PRINTER", std::nullopt};
    ScopedEnv home_;
    ScopedEnv server_root_;
    std::unique_ptr<ChildProcess> cupsd_;
    std::string problem_;
};

}  // namespace tolvane::testing
