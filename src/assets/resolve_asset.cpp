/*
 * Turns a request URI into a table key and looks for a file that answers it. The URI loses its
 * query, fragment and origin and is percent-decoded; the resulting path is then tried under
 * several keys, ending with the page itself. The first hit supplies the bytes, and the content
 * type is worked out from the requested path and those bytes.
 */
#include "assets/resolve_asset.hpp"

#include <fmt/format.h>

#include <optional>

#include "log/log.hpp"
#include "text/utf8.hpp"

namespace tolvane::assets {
namespace {

constexpr std::string_view LOG_TARGET = "tolvane_diagnostic_lib::host";

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes in a single pass, so "%2541" becomes "%41" and not "A". An incomplete or non-hexadecimal
// escape is kept as written, and invalid UTF-8 is replaced only after all bytes are joined,
// because one character may span several escapes.
std::string percent_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += text[i];
    }
    return text::utf8_lossy(bytes);
}

// A URI outside the app-local origin leaves the path empty and so asks for "index.html", as the
// bare origin does.
std::string request_path(std::string_view uri) {
    uri = uri.substr(0, uri.find_first_of("?#"));
    std::string_view path;
    if (uri.starts_with(APP_LOCAL_ORIGIN))
        path = uri.substr(APP_LOCAL_ORIGIN.size());
    if (path.ends_with('/'))
        path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    if (decoded.empty())
        return "index.html";
    if (decoded.starts_with('/'))
        decoded.erase(0, 1);
    return decoded;
}

std::string as_key(std::string_view path) {
    return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

}  // namespace

std::expected<ResolvedAsset, std::string> resolve_asset(const EmbeddedAssetTable& table,
                                                        std::string_view uri) {
    const std::string path = request_path(uri);
    // For "settings" the keys are "/settings", "/settings.html", "/settings/index.html" and
    // "/index.html", in that order.
    const std::string candidates[] = {as_key(path), as_key(path + ".html"),
                                      as_key(path + "/index.html"), as_key("index.html")};

    std::optional<std::string> bytes;
    std::string found_key;
    for (const auto& key : candidates) {
        bytes = table.get(key);
        if (bytes) {
            found_key = key;
            break;
        }
        log::debug(LOG_TARGET, "asset {} not found; trying next fallback", key);
    }
    if (!bytes) {
        std::string error = fmt::format("asset not found: {}", path);
        log::error(LOG_TARGET, "{}", error);
        return std::unexpected(std::move(error));
    }
    if (found_key.ends_with(".html"))
        *bytes = text::utf8_lossy(*bytes);

    // Must run before the bytes are moved into the result, as it reads their signature.
    std::string content_type(content_type_for(path, *bytes));
    return ResolvedAsset{std::move(*bytes), std::move(content_type), std::move(found_key)};
}

}  // namespace tolvane::assets
