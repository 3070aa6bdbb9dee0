/*
 * Turns a base URL and a session code into a WebSocket URL, and takes such a URL apart for the
 * TCP, TLS and upgrade steps. The two halves are separate: building does no checking, and
 * splitting reports bad input as an error text that quotes the URL. Both work on text alone,
 * without I/O or shared state.
 */
#include "websocket/endpoint.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "text/parse_number.hpp"

namespace tolvane::websocket {
namespace {

// The search resumes behind the inserted text, so a replacement that contains `from` cannot be
// matched again and loop forever.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

}  // namespace

std::string endpoint_url(std::string_view base_url, std::string_view code) {
    while (base_url.ends_with('/')) {
        base_url.remove_suffix(1);
    }
    auto url = fmt::format("{}/api/ws/client/{}", base_url, code);
    replace_all(url, "http://", "ws://");
    replace_all(url, "https://", "wss://");
    return url;
}

std::expected<WsUrl, std::string> parse_ws_url(std::string_view url) {
    constexpr std::string_view scheme = "wss://";
    if (!url.starts_with(scheme)) {
        return std::unexpected(fmt::format("unsupported URL (only wss:// is allowed): {}", url));
    }
    auto rest = url.substr(scheme.size());
    const auto authority_end = rest.find_first_of("/?#");
    WsUrl parts;
    parts.authority = std::string(rest.substr(0, authority_end));
    parts.target =
        authority_end == std::string_view::npos ? "/" : std::string(rest.substr(authority_end));
    // A query may follow the authority directly, but a request target needs a path: "?a=1" becomes
    // "/?a=1".
    if (parts.target.starts_with('?')) {
        parts.target.insert(0, "/");
    }
    if (const auto fragment = parts.target.find('#'); fragment != std::string::npos) {
        parts.target.erase(fragment);
    }

    std::string_view authority = parts.authority;
    if (authority.find('@') != std::string_view::npos) {
        return std::unexpected(fmt::format("URL with user information is not supported: {}", url));
    }
    std::string_view port;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) {
            return std::unexpected(fmt::format("invalid IPv6 host in URL: {}", url));
        }
        // For "[::1]:8443" `close` is 4, so the host is the three characters "::1" and `after` is
        // ":8443".
        parts.host = std::string(authority.substr(1, close - 1));
        const auto after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) {
            return std::unexpected(fmt::format("invalid host in URL: {}", url));
        }
        port = after.empty() ? std::string_view{} : after.substr(1);
    } else {
        const auto colon = authority.find(':');
        parts.host = std::string(authority.substr(0, colon));
        port = colon == std::string_view::npos ? std::string_view{} : authority.substr(colon + 1);
    }
    if (parts.host.empty()) {
        return std::unexpected(fmt::format("URL has no host: {}", url));
    }
    if (port.empty()) {
        // Also reached for a bare trailing colon. `authority` keeps the text as written, so the
        // default shows up in `port` only.
        parts.port = "443";
    } else if (port.size() > 5 || !text::parse_number<std::uint16_t>(port)) {
        return std::unexpected(fmt::format("invalid port in URL: {}", url));
    } else {
        parts.port = std::string(port);
    }
    return parts;
}

}  // namespace tolvane::websocket
