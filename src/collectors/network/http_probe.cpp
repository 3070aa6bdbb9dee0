#include "collectors/network/http_probe.hpp"

#include "http/curl_handle.hpp"

namespace tolvane::collectors {
namespace {

struct Exchange {
    bool body_started = false;
};

// The body is not wanted: stop at its first byte, the status is known by then.
std::size_t stop_at_body(char*, std::size_t, std::size_t, void* user_data) {
    static_cast<Exchange*>(user_data)->body_started = true;
    return 0;
}

}  // namespace

std::optional<long> http_get_status(const std::string& url, HttpLimits limits) {
    const auto curl = http::new_get_handle(url.c_str());
    if (!curl)
        return std::nullopt;
    Exchange exchange;
    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, stop_at_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);

    const CURLcode result = curl_easy_perform(handle);
    const bool stopped_by_us = result == CURLE_WRITE_ERROR && exchange.body_started;
    if (result != CURLE_OK && !stopped_by_us)
        return std::nullopt;
    long status = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK)
        return std::nullopt;
    return status;
}

}  // namespace tolvane::collectors
