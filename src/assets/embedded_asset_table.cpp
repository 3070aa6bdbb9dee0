/*
 * Finds a file by binary search over the sorted entries and decompresses it afresh on every call,
 * so the caller owns the returned bytes.
 */
#include "assets/embedded_asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace tolvane::assets {
namespace {

std::optional<std::string> brotli_decode(std::span<const unsigned char> compressed) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (state == nullptr)
        return std::nullopt;

    // At least 64 bytes, because doubling a buffer of size zero would never make room. From 100
    // compressed bytes the buffer grows to 200, then 400.
    std::string out(std::max<std::size_t>(compressed.size(), 64), '\0');
    const std::uint8_t* next_in = compressed.data();
    std::size_t available_in = compressed.size();
    std::size_t written = 0;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        if (written == out.size())
            out.resize(out.size() * 2);
        // Recomputed on every pass, since the resize may have moved the buffer.
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data()) + written;
        std::size_t available_out = out.size() - written;
        result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                               &next_out, nullptr);
        written = out.size() - available_out;
    }
    BrotliDecoderDestroyInstance(state);
    // A truncated stream leaves the loop asking for more input and is refused here, so partial
    // output is not returned.
    if (result != BROTLI_DECODER_RESULT_SUCCESS)
        return std::nullopt;
    out.resize(written);
    return out;
}

}  // namespace

std::optional<std::string> EmbeddedAssetTable::get(std::string_view key) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), key,
        [](const EmbeddedAsset& entry, std::string_view wanted) { return entry.key < wanted; });
    // The search yields the first key not less than the wanted one, which may be a different key.
    if (found == entries_.end() || found->key != key)
        return std::nullopt;
    return brotli_decode(found->compressed);
}

}  // namespace tolvane::assets
