/*
 * Lets libcurl parse a URL and reads the whole text and the scheme back from its handle, so the
 * result holds libcurl's form of the URL and not the caller's spelling.
 */
#include "host/updater/endpoint_url.hpp"

#include <curl/curl.h>

#include <memory>

namespace tolvane::host::updater {
namespace {

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// Returns one component as an owned string; `name` only labels the error, as in "scheme: " and
// libcurl's text.
std::expected<std::string, std::string> part(CURLU* url, CURLUPart which, std::string_view name) {
    char* value = nullptr;
    const CURLUcode code = curl_url_get(url, which, &value, 0);
    if (code != CURLUE_OK)
        return std::unexpected(std::string(name) + ": " + curl_url_strerror(code));
    // libcurl allocated the value, so it is copied and then released with `curl_free`.
    std::string text(value);
    curl_free(value);
    return text;
}

}  // namespace

std::expected<Url, std::string> Url::parse(std::string_view text) {
    const CurlUrl url(curl_url(), curl_url_cleanup);
    if (!url)
        return std::unexpected("out of memory");
    // libcurl needs a terminating NUL, which a string view does not promise.
    const std::string input(text);
    // No default scheme and no guessing: only a complete absolute URL counts.
    const CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, input.c_str(), 0);
    if (code != CURLUE_OK)
        return std::unexpected(std::string(curl_url_strerror(code)));
    auto normalised = part(url.get(), CURLUPART_URL, "URL");
    auto scheme = part(url.get(), CURLUPART_SCHEME, "scheme");
    if (!normalised)
        return std::unexpected(normalised.error());
    if (!scheme)
        return std::unexpected(scheme.error());
    return Url{std::move(*normalised), std::move(*scheme)};
}

}  // namespace tolvane::host::updater
