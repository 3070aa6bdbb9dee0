/// One plain HTTP GET with libcurl, reduced to the final status code.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace tolvane::collectors {

struct HttpLimits {
    std::chrono::milliseconds connect{5000};
    std::chrono::milliseconds total{10000};
};

/// GETs `url` (redirects followed, at most 10 in a row) and returns the last response's status
/// once its headers are in; nothing when the client cannot be built or the request fails.
/// Blocks the calling thread within the limits.
std::optional<long> http_get_status(const std::string& url, HttpLimits limits);

}  // namespace tolvane::collectors
