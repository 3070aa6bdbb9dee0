#include "collectors/printing/cups_connection.hpp"

#include <sys/socket.h>

#include <algorithm>

namespace tolvane::collectors {
namespace {

/// How often a wait on the connection checks its deadline.
constexpr std::chrono::milliseconds WAIT_SLICE{100};

/// libcups asks this each time a wait slice passes in silence: nonzero keeps waiting.
int keep_waiting(http_t* /*http*/, void* deadline) {
    return std::chrono::steady_clock::now() <
           *static_cast<const std::chrono::steady_clock::time_point*>(deadline);
}

}  // namespace

CupsDestsRequest::CupsDestsRequest(std::chrono::milliseconds time_limit)
    : deadline_{std::chrono::steady_clock::now() + time_limit} {
    // libcups keeps the server per thread once read; read the configuration afresh each time.
    cupsSetServer(nullptr);
    http_ = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         static_cast<int>(time_limit.count()), nullptr);
    if (http_ == nullptr)
        return;
    const auto slice = std::min(time_limit, WAIT_SLICE);
    httpSetTimeout(http_, std::chrono::duration<double>(slice).count(), keep_waiting, &deadline_);
    count_ = cupsGetDests2(http_, &dests_);
}

CupsDestsRequest::~CupsDestsRequest() {
    if (dests_ != nullptr)
        cupsFreeDests(count_, dests_);
    if (http_ != nullptr)
        httpClose(http_);
}

std::span<const cups_dest_t> CupsDestsRequest::dests() const {
    if (!succeeded())
        return {};
    return {dests_, static_cast<std::size_t>(count_)};
}

}  // namespace tolvane::collectors
