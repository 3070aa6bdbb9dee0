#include "collectors/network/http_probe.hpp"

#include <string_view>

#include "http/curl_handle.hpp"

namespace tolvane::collectors {
namespace {

/// What the header callback has seen of the responses so far.
struct Exchange {
    CURL* handle = nullptr;
    bool has_location = false;  // the current header block has a non-empty Location
    std::optional<long> final_status;
};

/// Whether the header line is a Location with a value; libcurl ignores an empty one.
bool names_location(std::string_view line) {
    constexpr std::string_view name = "location:";
    if (line.size() < name.size())
        return false;
    for (std::size_t at = 0; at < name.size(); ++at) {
        const char c = line[at];
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != name[at])
            return false;
    }
    return line.find_first_not_of(" \t\r\n", name.size()) != std::string_view::npos;
}

// The status is all the probe wants: end the transfer once the last response's headers are in,
// so a body that is slow or held back cannot run the request into its time limit. An
// informational block and a redirect that libcurl follows (a 3xx naming a Location) are not
// the last.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user_data) {
    auto& exchange = *static_cast<Exchange*>(user_data);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange.has_location = false;
    } else if (names_location(line)) {
        exchange.has_location = true;
    } else if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(exchange.handle, CURLINFO_RESPONSE_CODE, &status);
        const bool informational = status >= 100 && status < 200;
        const bool redirect = status >= 300 && status < 400 && exchange.has_location;
        if (!informational && !redirect) {
            exchange.final_status = status;
            return 0;  // any other count than the line's ends the transfer
        }
    }
    return line.size();
}

// No body reaches this (the transfer ends at the last headers, libcurl skips a followed
// redirect's body); it keeps libcurl from printing one to standard output.
std::size_t discard_body(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

}  // namespace

std::optional<long> http_get_status(const std::string& url, HttpLimits limits) {
    const auto curl = http::new_get_handle(url.c_str());
    if (!curl)
        return std::nullopt;
    auto* handle = curl.get();
    Exchange exchange{.handle = handle};
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.total.count()));
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard_body);
    // A proxy's answer to CONNECT (a redirect to https through a proxy) is no response of ours.
    curl_easy_setopt(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);

    // Every transfer that gets as far as the last response's headers is ended there by
    // on_header; any other end is a failure.
    curl_easy_perform(handle);
    return exchange.final_status;
}

}  // namespace tolvane::collectors
