/// How the page server answers one request of the web view on the app-local origin.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "assets/embedded_asset_table.hpp"

namespace tolvane::assets {

/// The page's origin: the scheme the host registers with the web view, and its one host.
inline constexpr std::string_view APP_LOCAL_SCHEME = "tolvane";
inline constexpr std::string_view APP_LOCAL_ORIGIN = "tolvane://localhost";

struct ResolvedAsset {
    std::string bytes;
    std::string content_type;
    std::string key;  // the key of the file that answered, e.g. "/index.html"
};

/// The file that answers `uri`; unknown paths fall back to the page. Fails with
/// "asset not found: <path>" only when not even the page is in the table.
std::expected<ResolvedAsset, std::string> resolve_asset(const EmbeddedAssetTable& table,
                                                        std::string_view uri);

/// The content type for a requested path, from binary signatures of `bytes` or its extension.
std::string_view content_type_for(std::string_view path, std::string_view bytes);

}  // namespace tolvane::assets
