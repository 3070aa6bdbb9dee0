/*
 * Holds the assets built into the program against the page build on disk under FRONTEND_DIST. One
 * test walks that folder and looks each file up in the table, one resolves the root address to
 * index.html, and one recomputes the script hash from the decoded bytes.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>

#include "assets/embedded_asset_table.hpp"
#include "assets/resolve_asset.hpp"
#include "support/files.hpp"

namespace tolvane::assets {
namespace {

using testing::read_file;

// The digest is 32 bytes, which base64 turns into 44 characters. EVP_EncodeBlock also writes a
// closing NUL, so 45 of the 64 bytes are used, and the returned length leaves the NUL out.
std::string sha256_base64(const std::string& bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char encoded[64];
    const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return std::string(reinterpret_cast<char*>(encoded), length);
}

TEST(EmbeddedAssets, HoldEveryFileOfThePageBuild) {
    const std::filesystem::path dist = FRONTEND_DIST;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string key =
            "/" + std::filesystem::relative(entry.path(), dist).generic_string();
        EXPECT_EQ(embedded_assets().get(key), read_file(entry.path())) << key;
    }
    // The loop finds only missing or changed files; the count also catches an entry with no file
    // behind it.
    EXPECT_EQ(embedded_assets().entries().size(), files);
}

TEST(EmbeddedAssets, ServeThePageUnchanged) {
    const auto page = resolve_asset(embedded_assets(), "tolvane://localhost/");
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->bytes, read_file(std::filesystem::path(FRONTEND_DIST) / "index.html"));
    EXPECT_EQ(page->content_type, "text/html");
}

TEST(EmbeddedAssets, ScriptHashIsTheSha256OfTheDecodedScript) {
    std::vector<std::string> expected;
    for (const auto& entry : embedded_assets().entries()) {
        if (!entry.key.ends_with(".js"))
            continue;
        const auto script = embedded_assets().get(entry.key);
        ASSERT_TRUE(script.has_value());
        expected.push_back("'sha256-" + sha256_base64(*script) + "'");
    }
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(embedded_assets().script_hashes().size(), 1u);
    EXPECT_EQ(embedded_assets().script_hashes()[0], expected[0]);
    // The opening quote and "sha256-" take 8 characters, the base64 44 and the closing quote 1,
    // which makes 53.
    EXPECT_EQ(expected[0].size(), 53u);
}

}  // namespace
}  // namespace tolvane::assets
