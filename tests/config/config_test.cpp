/*
 * Pins the built-in configuration: which commands the default grant admits on which window, which
 * links its opener scope lets through, how globs match, how versions parse and order, and what the
 * generated context holds. The tests build their subject afresh, so they share no changing state
 * and may run in any order. Expected counts and names are written out as literals, so a change to
 * the built-in values has to be made here too.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <map>
#include <set>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"
#include "config/glob.hpp"

namespace tolvane::config {
namespace {

// Kept at namespace scope because a context holds a pointer to its asset table:
// HoldsTheBuiltInConfiguration compares `context.assets` with this object's address.
const assets::EmbeddedAssetTable NO_ASSETS{{}, {}};

TEST(CapabilityGrant, HoldsNinetyCommandsInNinetySixEntries) {
    const CapabilityGrant grant;
    std::map<std::string_view, int> entries_per_command;
    std::map<std::string, int> commands_per_module;
    for (const auto& entry : grant.entries()) {
        EXPECT_EQ(entry.window_pattern, "main");
        // The count is still zero only at a command's first entry, so a command with several
        // entries adds one to its module.
        if (entries_per_command[entry.command]++ == 0) {
            // "plugin:" is 7 characters long. In "plugin:event|emit" the bar is at 12, so 12 - 7 =
            // 5 characters from position 7 give "event".
            const auto module = entry.command.substr(7, entry.command.find('|') - 7);
            ++commands_per_module[std::string(module)];
        }
    }
    EXPECT_EQ(grant.entries().size(), 96u);
    EXPECT_EQ(entries_per_command.size(), 90u);
    // These four commands account for the surplus entries: 1 + 1 + 2 + 2 = 6, and 90 + 6 = 96.
    // Every other command therefore has exactly one entry.
    EXPECT_EQ(entries_per_command["plugin:event|emit"], 2);
    EXPECT_EQ(entries_per_command["plugin:event|emit_to"], 2);
    EXPECT_EQ(entries_per_command["plugin:event|listen"], 3);
    EXPECT_EQ(entries_per_command["plugin:event|unlisten"], 3);
    const std::map<std::string, int> expected{
        {"app", 7},  {"event", 4},     {"image", 5}, {"menu", 22},   {"opener", 2},
        {"path", 8}, {"resources", 1}, {"tray", 11}, {"webview", 4}, {"window", 26}};
    EXPECT_EQ(commands_per_module, expected);
}

TEST(CapabilityGrant, LetsTheMainWindowListenAndNothingElseOutsideTheTable) {
    const CapabilityGrant grant;
    EXPECT_TRUE(grant.allows("plugin:event|listen", "main"));
    EXPECT_TRUE(grant.allows("plugin:event|unlisten", "main"));
    EXPECT_FALSE(grant.allows("plugin:event|listen", "other"));
    // The last name differs from a granted one only in its capital letter, so command names must
    // compare by case.
    for (const auto* refused :
         {"plugin:window|set_title", "plugin:updater|check", "plugin:updater|download",
          "plugin:updater|install", "plugin:updater|download_and_install", "plugin:event|Listen"}) {
        EXPECT_FALSE(grant.allows(refused, "main")) << refused;
    }
}

TEST(CapabilityGrant, OpenerScopeAllowsWebMailAndPhoneLinksOnly) {
    const CapabilityGrant grant;
    for (const auto* url : {"https://example.org/a", "http://example.org",
                            "mailto:help@example.org", "tel:+4712345678"}) {
        EXPECT_TRUE(grant.url_in_opener_scope(url)) << url;
    }
    // The last two are web links but for a capital scheme and a leading blank: the scope is
    // matched against the text as given, neither lowered nor trimmed.
    for (const auto* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org",
                            "HTTPS://example.org", " https://example.org"}) {
        EXPECT_FALSE(grant.url_in_opener_scope(url)) << url;
    }
}

TEST(Glob, MatchesStarsAnywhere) {
    EXPECT_TRUE(glob_matches("main", "main"));
    EXPECT_FALSE(glob_matches("main", "main2"));
    EXPECT_TRUE(glob_matches("*", ""));
    // A star may take any run, even one holding the next literal: here "-" and "-b-" fit. The text
    // "a-c-b" below fails because the pattern must end on "c".
    EXPECT_TRUE(glob_matches("a*b*c", "a-b-b-c"));
    EXPECT_FALSE(glob_matches("a*b*c", "a-c-b"));
}

TEST(SemanticVersion, OrdersByPrecedence) {
    // Dereferences the parse result unchecked, so pass only texts that are valid versions.
    const auto v = [](std::string_view text) { return *SemanticVersion::parse(text); };
    EXPECT_LT(v("0.0.9"), v("0.0.10"));
    EXPECT_LT(v("0.0.10"), v("0.1.0"));
    EXPECT_LT(v("1.0.0-alpha"), v("1.0.0"));
    EXPECT_LT(v("1.0.0-alpha"), v("1.0.0-alpha.1"));
    // Numeric parts compare as numbers, 2 before 10; compared as text, "10" would come first.
    EXPECT_LT(v("1.0.0-alpha.2"), v("1.0.0-alpha.10"));
    EXPECT_LT(v("1.0.0-2"), v("1.0.0-alpha"));
    // Build metadata takes no part in equality.
    EXPECT_EQ(v("1.2.3+build.5"), v("1.2.3"));
    EXPECT_EQ(v("0.0.10").to_string(), "0.0.10");
}

TEST(SemanticVersion, RefusesWhatIsNotAVersion) {
    for (const auto* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-",
                             "1.2.3-01", "1.2.3+", "-1.2.3"}) {
        EXPECT_FALSE(SemanticVersion::parse(text).has_value()) << text;
    }
}

TEST(GeneratedContext, HoldsTheBuiltInConfiguration) {
    const auto context = generated_context_entry(NO_ASSETS);
    const auto& config = context.config;
    EXPECT_EQ(config.product_name, "Tolvane Diagnostic");
    EXPECT_EQ(config.version, "0.0.10");
    EXPECT_THAT(config.identifier, ::testing::EndsWith(".tolvane-diagnostic"));
    EXPECT_FALSE(config.content_security_policy.has_value());
    ASSERT_EQ(config.windows.size(), 1u);
    const auto& window = config.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "Tolvane Diagnostic");
    EXPECT_EQ(std::tie(window.width, window.height, window.min_width, window.min_height),
              std::make_tuple(1024, 768, 800, 600));
    EXPECT_THAT(config.bundle_icons, ::testing::ElementsAre("icons/32x32.png", "icons/128x128.png",
                                                            "icons/128x128@2x.png",
                                                            "icons/icon.icns", "icons/icon.ico"));
    EXPECT_EQ(context.package_info.version, *SemanticVersion::parse("0.0.10"));
    EXPECT_EQ(context.package_info.package_name, "tolvane-diagnostic");
    EXPECT_EQ(context.assets, &NO_ASSETS);
    EXPECT_EQ(context.default_window_icon.rgba.size(), 4096u);
}

TEST(GeneratedContext, UpdaterSettingsAreTheBuiltInConstants) {
    const auto config = generated_context(NO_ASSETS).config;
    // Stops the test here if there is no plugin entry, since the next line dereferences `begin()`.
    ASSERT_EQ(config.plugins.size(), 1u);
    EXPECT_EQ(config.plugins.begin().key(), "updater");
    const auto& updater = config.plugins["updater"];
    EXPECT_EQ(updater.begin().key(), "endpoints");
    EXPECT_EQ(config.updater().endpoints, std::vector<std::string>{std::string(UPDATE_ENDPOINT)});
    EXPECT_EQ(config.updater().pubkey, UPDATER_PUBKEY);
    EXPECT_THAT(std::string(UPDATE_ENDPOINT), ::testing::StartsWith("https://"));
    EXPECT_THAT(std::string(UPDATE_ENDPOINT), ::testing::EndsWith("/latest.json"));

    // The key is the Base64 of a two-line minisign public-key file.
    ASSERT_EQ(UPDATER_PUBKEY.size(), 152u);
    // Four characters decode to three bytes, so 152 give at most 152 / 4 * 3 = 114, which fits in
    // 128. The size check above must stay ahead of the decoding, and the zeros left over end the
    // text.
    unsigned char decoded[128] = {};
    const int length =
        EVP_DecodeBlock(decoded, reinterpret_cast<const unsigned char*>(UPDATER_PUBKEY.data()),
                        static_cast<int>(UPDATER_PUBKEY.size()));
    // EVP_DecodeBlock returns -1 for input that is not Base64.
    ASSERT_GT(length, 0);
    // Built up to the first zero byte rather than from `length`, because EVP_DecodeBlock also
    // counts the zero bytes that padding stands for.
    const std::string file(reinterpret_cast<char*>(decoded));
    EXPECT_THAT(file, ::testing::StartsWith("untrusted comment: minisign public key "));
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 2);
}

}  // namespace
}  // namespace tolvane::config
