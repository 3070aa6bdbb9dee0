/// One HTTPS GET with libcurl into memory, with progress reports per received chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tolvane::host::updater {

struct HttpResponse {
    long status = 0;
    std::string body;
};

/// Called with each received chunk's length and the total length when the server gave it.
using ChunkCallback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;

/// GETs `url` over https only (redirects too, at most 10 in a row). The CA bundle of
/// SSL_CERT_FILE is used when that is set. A body longer than `max_body` is an error, as is a
/// connection that moves nothing for a minute. Blocks the calling thread.
std::expected<HttpResponse, std::string> https_get(const std::string& url, std::size_t max_body,
                                                   const ChunkCallback& on_chunk = {});

}  // namespace tolvane::host::updater
