/*
 * Runs resolve_asset and content_type_for against small tables built in memory, so the expected
 * answers do not depend on a real page build. The fixture compresses a handful of good, damaged
 * and mislabelled files and lists them as table entries. The tests then check which entry answers
 * an address, with which type and which bytes. A table with no entries shows the failure path,
 * including what is logged on the way.
 */
#include "assets/resolve_asset.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

#include "support/log_capture.hpp"

namespace tolvane::assets {
namespace {

// `size` goes in as the room in `out` and comes back as the bytes written, so the final resize
// cuts the buffer down to the compressed stream.
std::vector<unsigned char> compress(std::string_view bytes) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                          reinterpret_cast<const std::uint8_t*>(bytes.data()), &size, out.data());
    out.resize(size);
    return out;
}

constexpr std::string_view PAGE = "<!doctype html><title>Tolvane Diagnostic</title>";
constexpr std::string_view SCRIPT = "console.log('page');";
constexpr std::string_view STYLE = "body{margin:0}";

// Members are initialised in the order they are declared, so the compressed streams must stay
// above `entries_`, `script_` above `cut_short_`, and `entries_` above `table_`.
class ResolveAssetTest : public ::testing::Test {
  protected:
    const std::vector<unsigned char> page_ = compress(PAGE);
    const std::vector<unsigned char> script_ = compress(SCRIPT);
    const std::vector<unsigned char> style_ = compress(STYLE);
    // Starts with the eight-byte PNG signature. It is listed under .svg and .txt, so that the
    // signature and the extension disagree.
    const std::vector<unsigned char> png_ = compress("\x89PNG\r\n\x1A\nrest");
    const std::vector<unsigned char> broken_ = {0x1B, 0x2A, 0x00, 0xFF, 0x13};
    // A valid stream without its last byte: it starts to decode but never reaches its end, unlike
    // `broken_`, which is no copy of a real stream.
    const std::vector<unsigned char> cut_short_ = {script_.begin(), script_.end() - 1};
    // 0xE9 opens a three-byte UTF-8 sequence, and no continuation bytes follow it, so the text is
    // invalid UTF-8.
    const std::vector<unsigned char> bad_page_ = compress("<p>caf\xE9</p>");
    const std::vector<unsigned char> bad_text_ = compress("caf\xE9");
    // The array size is written out, so it must grow with the list; a size larger than the list
    // would leave blank entries at the end of the table.
    const EmbeddedAsset entries_[9] = {
        {"/assets/index-abc.css", style_},
        {"/assets/index-abc.js", script_},
        {"/bad.html", bad_page_},
        {"/bad.txt", bad_text_},
        {"/broken.js", broken_},
        {"/cut.js", cut_short_},
        {"/index.html", page_},
        {"/logo.svg", png_},
        {"/picture.txt", png_},
    };
    const EmbeddedAssetTable table_{entries_, {}};
};

// `key` names the entry expected to answer, which differs from the path in `uri` when a fallback
// steps in: /missing.js is answered by /index.html but still typed text/javascript.
struct Case {
    std::string_view uri;
    std::string_view key;
    std::string_view content_type;
};

TEST_F(ResolveAssetTest, AnswersEveryRequestFromTheTable) {
    const Case cases[] = {
        {"tolvane://localhost", "/index.html", "text/html"},
        {"tolvane://localhost/", "/index.html", "text/html"},
        {"tolvane://localhost/assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"tolvane://localhost/assets/index-abc.css", "/assets/index-abc.css", "text/css"},
        {"tolvane://localhost/index", "/index.html", "text/html"},
        {"tolvane://localhost/missing", "/index.html", "text/html"},
        // The type follows the requested path, not the file that answered.
        {"tolvane://localhost/missing.js", "/index.html", "text/javascript"},
        {"tolvane://localhost/assets/index-abc.js?v=2#top", "/assets/index-abc.js",
         "text/javascript"},
        {"tolvane://localhost/assets/index-abc.css/", "/assets/index-abc.css", "text/css"},
        {"tolvane://localhost/assets%2Findex-abc.js", "/assets/index-abc.js", "text/javascript"},
        {"tolvane://localhost//assets/index-abc.js", "/assets/index-abc.js", "text/javascript"},
        // Another origin is not ours: it gets the page.
        {"https://example.org/assets/index-abc.js", "/index.html", "text/html"},
        // Undecodable bytes count as absent.
        {"tolvane://localhost/broken.js", "/index.html", "text/javascript"},
        {"tolvane://localhost/cut.js", "/index.html", "text/javascript"},
        // Binary signatures win over the extension, except for SVG.
        {"tolvane://localhost/picture.txt", "/picture.txt", "image/png"},
        {"tolvane://localhost/logo.svg", "/logo.svg", "image/svg+xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uri);
        const auto resolved = resolve_asset(table_, c.uri);
        // A failed lookup ends the test here, since the checks below read the result.
        ASSERT_TRUE(resolved.has_value()) << resolved.error();
        EXPECT_EQ(resolved->key, c.key);
        EXPECT_EQ(resolved->content_type, c.content_type);
    }
}

TEST_F(ResolveAssetTest, ServesFilesByteForByte) {
    EXPECT_EQ(resolve_asset(table_, "tolvane://localhost/")->bytes, PAGE);
    EXPECT_EQ(resolve_asset(table_, "tolvane://localhost/assets/index-abc.js")->bytes, SCRIPT);
}

// The lone 0xE9 becomes U+FFFD, the bytes EF BF BD, in the HTML file, whether it is asked for as
// /bad.html or reached through /bad. The .txt file keeps its byte as it is.
TEST_F(ResolveAssetTest, RepairsInvalidUtf8OnlyInPages) {
    EXPECT_EQ(resolve_asset(table_, "tolvane://localhost/bad.html")->bytes,
              "<p>caf\xEF\xBF\xBD</p>");
    EXPECT_EQ(resolve_asset(table_, "tolvane://localhost/bad")->bytes, "<p>caf\xEF\xBF\xBD</p>");
    EXPECT_EQ(resolve_asset(table_, "tolvane://localhost/bad.txt")->bytes, "caf\xE9");
}

TEST(ResolveAssetWithoutPage, FailsNamingTheDecodedPathAtErrorLevel) {
    const EmbeddedAssetTable empty{{}, {}};
    // The message shows the path percent-decoded and without its leading slash: %20 becomes a
    // space, and %FF, which is no valid UTF-8, shows as U+FFFD.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"tolvane://localhost/x%20y", "asset not found: x y"},
        {"tolvane://localhost/x%FFy", "asset not found: x\xEF\xBF\xBDy"},
    };
    for (const auto& [uri, error] : cases) {
        testing::LogCapture log;
        const auto resolved = resolve_asset(empty, uri);
        ASSERT_FALSE(resolved.has_value()) << uri;
        EXPECT_EQ(resolved.error(), error);
        // Debug notes of the fallbacks tried, then the error.
        const auto records = log.records();
        // At least one fallback note and the final error; this also keeps the call to back() below
        // valid.
        ASSERT_GE(records.size(), 2u) << uri;
        for (std::size_t i = 0; i + 1 < records.size(); ++i)
            EXPECT_TRUE(records[i].contains(" DEBUG ")) << records[i];
        EXPECT_TRUE(records.back().contains(" ERROR ")) << records.back();
        EXPECT_TRUE(records.back().ends_with(error)) << records.back();
    }
}

// Each row passes the same plain text as the second argument, so only the path can change the
// answer. The last two rows show that an unknown extension and a missing one both give text/html.
TEST(ContentType, FollowsTheExtensionTable) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a.html", "text/html"},
        {"a.mjs", "text/javascript"},
        {"a.less", "text/css"},
        {"a.sass", "text/css"},
        {"a.styl", "text/css"},
        {"a.json", "application/json"},
        {"a.jsonld", "application/ld+json"},
        {"a.csv", "text/csv"},
        {"a.txt", "text/plain"},
        {"a.ico", "image/vnd.microsoft.icon"},
        {"a.mp4", "video/mp4"},
        {"a.rtf", "application/rtf"},
        {"a.bin", "application/octet-stream"},
        {"a.unknown", "text/html"},
        {"noextension", "text/html"},
    };
    for (const auto& [path, type] : cases)
        EXPECT_EQ(content_type_for(path, "text"), type) << path;
}

}  // namespace
}  // namespace tolvane::assets
