/// A real WebSocket peer for tests: Debian's python3-websockets serving TLS on loopback with a
/// certificate from a test CA, plus bounded waits for tasks on a run time.
#pragma once

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/runtime.hpp"
#include "support/python_peer.hpp"
#include "support/scoped_env.hpp"
#include "support/wait.hpp"

namespace tolvane::testing {

/// A CA and a server certificate for "localhost" and `more_names` signed by it, made with
/// openssl.
class TestPki {
  public:
    explicit TestPki(const std::vector<std::string>& more_names = {});
    std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }
    std::filesystem::path cert_file() const { return dir_.path() / "server.pem"; }
    std::filesystem::path key_file() const { return dir_.path() / "server.key"; }

  private:
    TempDir dir_;
};

/// tests/fixtures/websocket/ws_peer.py in one of its modes, with the mode's options
/// ("NAME=VALUE"), as a child process.
class WsPeer {
  public:
    WsPeer(std::string_view mode, const TestPki& pki, const std::vector<std::string>& options = {});

    int port() const { return peer_.port(); }
    /// "wss://localhost:PORT".
    std::string base_url() const;
    /// The peer's next line of output; nothing when none comes within the bound.
    std::optional<std::string> next_line(std::chrono::milliseconds bound = WAIT_LIMIT);
    /// Writes one line to the peer's standard input.
    void send_line(std::string_view line);

  private:
    PythonPeer peer_;
};

/// Runs `task` on `runtime` and waits for its result within WAIT_LIMIT.
template <typename T>
T run_task(runtime::Runtime& runtime, boost::asio::awaitable<T> task) {
    auto future =
        boost::asio::co_spawn(runtime.executor(), std::move(task), boost::asio::use_future);
    if (!ready_in_time(future)) {
        throw std::runtime_error("the task did not finish in time");
    }
    return future.get();
}

}  // namespace tolvane::testing
