/// One bounded request for the CUPS destinations: libcups alone waits minutes on a silent server.
#pragma once

#include <cups/cups.h>

#include <chrono>
#include <span>

namespace tolvane::collectors {

/// The destination array of one cupsGetDests2 call on its own connection, released (array and
/// connection) on destruction.
class CupsDestsRequest {
  public:
    /// Connects to the configured server and asks for its destinations; the connection and every
    /// wait on it end once `time_limit` has passed since the start.
    explicit CupsDestsRequest(std::chrono::milliseconds time_limit);
    ~CupsDestsRequest();
    CupsDestsRequest(const CupsDestsRequest&) = delete;
    CupsDestsRequest& operator=(const CupsDestsRequest&) = delete;

    /// Whether the server returned at least one destination.
    bool succeeded() const { return count_ >= 1 && dests_ != nullptr; }
    /// The returned destinations (empty unless `succeeded`).
    std::span<const cups_dest_t> dests() const;

  private:
    std::chrono::steady_clock::time_point deadline_;
    http_t* http_ = nullptr;
    int count_ = 0;
    cups_dest_t* dests_ = nullptr;
};

}  // namespace tolvane::collectors
