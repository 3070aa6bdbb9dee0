#include "collectors/network/http_probe.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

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
    static std::once_flag library_ready;
    std::call_once(library_ready, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                   curl_easy_cleanup);
    if (!curl)
        return std::nullopt;
    Exchange exchange;
    auto* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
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
