/// A loopback TCP port that refuses every connection and that no other test can take meanwhile.
#pragma once

#include <string>

namespace tolvane::testing {

/// Bound on 127.0.0.1 but never listening, for as long as the object lives.
class RefusingPort {
  public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }
    /// "http://127.0.0.1:PORT".
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  private:
    int fd_;
    int port_ = 0;
};

}  // namespace tolvane::testing
