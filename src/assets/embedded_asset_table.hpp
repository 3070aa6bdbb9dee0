/// The page's files compiled into the program, Brotli-compressed, with their script hashes.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tolvane::assets {

/// One file of the page: its key ("/index.html") and its bytes as one Brotli stream.
struct EmbeddedAsset {
    std::string_view key;
    std::span<const unsigned char> compressed;
};

/// An exact-match table of the page's files; read-only, shared between threads without locks.
class EmbeddedAssetTable {
  public:
    /// `entries` must be sorted by key.
    constexpr EmbeddedAssetTable(std::span<const EmbeddedAsset> entries,
                                 std::span<const std::string_view> script_hashes)
        : entries_(entries), script_hashes_(script_hashes) {}

    /// The decoded bytes of the file under `key`; nothing when absent or undecodable.
    std::optional<std::string> get(std::string_view key) const;

    std::span<const EmbeddedAsset> entries() const { return entries_; }

    /// "'sha256-<Base64 of the SHA-256 of the decoded script>'" for each script module.
    std::span<const std::string_view> script_hashes() const { return script_hashes_; }

  private:
    std::span<const EmbeddedAsset> entries_;
    std::span<const std::string_view> script_hashes_;
};

/// The table generated from the front-end build at compile time.
const EmbeddedAssetTable& embedded_assets();

}  // namespace tolvane::assets
