// The app-local URL scheme: every answer is exactly one file of the table, whole.
#include "assets/resolve_asset.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

namespace {

// A small page, sorted by key as the generated table is.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> FILES = {{
    {"/about.html", "<!doctype html><title>about</title>"},
    {"/assets/app.js", "console.log('page');"},
    {"/docs/index.html", "<!doctype html><title>docs</title>"},
    {"/icon.png", "\x89PNG\r\n\x1a\n"},
    {"/index.html", "<!doctype html><title>page</title>"},
}};

std::vector<unsigned char> brotli(std::string_view bytes) {
    // Sized for the worst case, since the compressed length is known only after the call.
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()));
    // Goes in as the buffer's capacity and comes back as the number of bytes written, which the
    // resize below cuts to.
    std::size_t size = out.size();
    fuzz::require(
        BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                              bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                              &size, out.data()),
        "brotli compresses");
    out.resize(size);
    return out;
}

const assets::EmbeddedAssetTable& page_table() {
    // The three statics are built once, on the first input, and serve the later ones; their order
    // matters, as entries is made from compressed and table from entries.
    static const auto compressed = [] {
        std::vector<std::vector<unsigned char>> all;
        for (const auto& [key, bytes] : FILES)
            all.push_back(brotli(bytes));
        return all;
    }();
    static const auto entries = [] {
        std::vector<assets::EmbeddedAsset> all;
        // compressed keeps the order of FILES, so one index pairs a key with its own bytes.
        for (std::size_t i = 0; i < FILES.size(); ++i)
            all.push_back({FILES[i].first, compressed[i]});
        return all;
    }();
    static const assets::EmbeddedAssetTable table(entries, {});
    return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto answer = assets::resolve_asset(page_table(), fuzz::as_text(data, size));
    // Holds for arbitrary request text too, an unknown path or an empty one included.
    fuzz::require(answer.has_value(), "a table holding the page answers every request");
    const auto file = std::ranges::find(FILES, answer->key, [](const auto& f) { return f.first; });
    // Must come before the next check, which reads through file.
    fuzz::require(file != FILES.end(), "the answer names a file of the table");
    // Compared with the plain bytes in FILES, not the Brotli form made for the table, so a still
    // compressed or shortened answer fails.
    fuzz::require(answer->bytes == file->second, "the answer is that file, whole");
    fuzz::require(!answer->content_type.empty(), "the answer has a content type");
    return 0;
}
