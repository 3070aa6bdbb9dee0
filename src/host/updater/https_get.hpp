/// HTTPS GETs with libcurl, bounded in size and time, with progress reports per received chunk.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

/// How much a response may bring and how long the whole transfer may take, redirects included.
struct TransferLimits {
    std::size_t max_body = 0;
    std::chrono::milliseconds deadline{0};
};

struct HttpResponse {
    long status = 0;
    std::string body;
};

/// Called with each received chunk's length and the total length when the server gave it.
using ChunkCallback = std::function<void(std::size_t, std::optional<std::uint64_t>)>;

/// Takes each received piece of the body; an error ends the transfer with that error.
using BodySink = std::function<std::expected<void, std::string>(std::string_view)>;

/// GETs `url` over https only (redirects too, at most 10 in a row), handing the body to `sink`
/// piece by piece; gives the status. The CA bundle of SSL_CERT_FILE is used when that is set. A
/// body longer than the limit is an error, as is a transfer past the deadline or one that moves
/// nothing for a minute. Blocks the calling thread.
std::expected<long, std::string> https_get(const std::string& url, const TransferLimits& limits,
                                           const BodySink& sink,
                                           const ChunkCallback& on_chunk = {});

/// `https_get` into memory.
std::expected<HttpResponse, std::string> https_get_text(const std::string& url,
                                                        const TransferLimits& limits);

}  // namespace tolvane::host::updater
