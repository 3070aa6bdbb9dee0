/*
 * Runs one blocking HTTPS GET and streams the body to a sink under limits of size and time. While
 * `curl_easy_perform` runs, `receive` gets each piece and notes in the shared `Transfer` why it
 * stopped, and `https_get` looks at those notes before libcurl's own result. `https_get_text` is
 * the same request with a sink that gathers the body in memory.
 */
#include "host/updater/https_get.hpp"

#include <fmt/format.h>

#include <cstdlib>

#include "http/curl_handle.hpp"

namespace tolvane::host::updater {
namespace {

constexpr long CONNECT_LIMIT_MS = 30'000;
// A transfer slower than one byte per second for a minute has stalled.
constexpr long LOW_SPEED_BYTES = 1;
constexpr long LOW_SPEED_SECONDS = 60;

// Shared between `https_get` and `receive`; the pointers refer to objects that live until the
// transfer returns.
struct Transfer {
    CURL* handle = nullptr;
    std::size_t max_body = 0;
    const BodySink* sink = nullptr;
    const ChunkCallback* on_chunk = nullptr;
    std::size_t received = 0;
    bool too_long = false;
    std::string sink_error;
};

// Returning less than the piece's length makes libcurl abort the transfer with a general write
// error, so the actual reason is stored first.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user_data) {
    auto& transfer = *static_cast<Transfer*>(user_data);
    const std::size_t length = size * count;
    // `received` never exceeds `max_body`, so the subtraction cannot wrap as a sum could. With a
    // bound of 100 and 90 received, a piece of 10 passes and one of 11 is refused.
    if (length > transfer.max_body - transfer.received) {
        transfer.too_long = true;
        return 0;
    }
    transfer.received += length;
    if (auto taken = (*transfer.sink)(std::string_view(data, length)); !taken) {
        transfer.sink_error = std::move(taken.error());
        return 0;
    }
    // The callback may be empty, and it hears of a piece only after the sink has accepted it.
    if (*transfer.on_chunk) {
        // libcurl reports -1 when the length is unknown, which leaves `known` empty.
        curl_off_t total = -1;
        curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
        std::optional<std::uint64_t> known;
        if (total >= 0)
            known = static_cast<std::uint64_t>(total);
        (*transfer.on_chunk)(length, known);
    }
    return length;
}

}  // namespace

std::expected<long, std::string> https_get(const std::string& url, const TransferLimits& limits,
                                           const BodySink& sink, const ChunkCallback& on_chunk) {
    const auto curl = http::new_get_handle(url.c_str());
    if (!curl)
        return std::unexpected("cannot create an HTTP client");
    auto* handle = curl.get();
    Transfer transfer{
        .handle = handle, .max_body = limits.max_body, .sink = &sink, .on_chunk = &on_chunk};
    // libcurl writes here during the transfer, so the buffer must outlive it; zeroed, it shows by
    // its first byte whether any detail was given.
    char error_text[CURL_ERROR_SIZE] = {};
    // Both the first request and any redirect are held to https.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, CONNECT_LIMIT_MS);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, LOW_SPEED_BYTES);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, LOW_SPEED_SECONDS);
    // A trickle fast enough for the low-speed limit would otherwise go on for days.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.deadline.count()));
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    // libcurl reads no CA variable of its own; honour the one OpenSSL users set.
    if (const char* ca_file = std::getenv("SSL_CERT_FILE"); ca_file != nullptr && *ca_file != '\0')
        curl_easy_setopt(handle, CURLOPT_CAINFO, ca_file);

    const CURLcode result = curl_easy_perform(handle);
    // A stop by `receive` also shows up as a libcurl failure, so the more exact reasons are tested
    // first.
    if (transfer.too_long)
        return std::unexpected(
            fmt::format("the response from {} is longer than {} bytes", url, limits.max_body));
    // A sink error with empty text is not seen here and is reported as libcurl's write error
    // below.
    if (!transfer.sink_error.empty())
        return std::unexpected(std::move(transfer.sink_error));
    if (result != CURLE_OK) {
        const std::string reason = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
        return std::unexpected(fmt::format("request to {} failed: {}", url, reason));
    }
    // No status is judged here: the caller must check it, and the sink may already have taken an
    // error page's body.
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

std::expected<HttpResponse, std::string> https_get_text(const std::string& url,
                                                        const TransferLimits& limits) {
    HttpResponse response;
    // The body grows in memory, but no further than `limits.max_body`.
    const BodySink append =
        [&response](std::string_view piece) -> std::expected<void, std::string> {
        response.body.append(piece);
        return {};
    };
    // On failure the part of the body already gathered is discarded with `response`.
    auto status = https_get(url, limits, append);
    if (!status)
        return std::unexpected(std::move(status.error()));
    response.status = *status;
    return response;
}

}  // namespace tolvane::host::updater
