/*
 * Tests URL parsing, the checks an updater builder makes on its settings, and one whole update
 * downloaded from a local HTTPS server. The builder tests start from a complete set of valid
 * settings and then spoil one of them, so a refusal can be traced to that change. The download
 * test signs a real archive, installs it over an old program file and compares the callbacks'
 * counts with the archive's size.
 */
#include "host/updater/updater.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>

#include "host/updater/update_fixtures.hpp"

namespace tolvane::host::updater {
namespace {

using testing::read_file;
using testing::write_file;

const config::SemanticVersion RUNNING_VERSION = *config::SemanticVersion::parse("0.0.10");

// Dereferences the result unchecked, so the text must be one that Url::parse accepts.
Url url(std::string_view text) {
    return *Url::parse(text);
}

// The scheme and host are written in mixed case to show that both come out in lower case. The
// refused texts are an empty one, a relative path, a URL without a host, a host with a space and
// an unknown scheme.
TEST(Url, ParsesAbsoluteUrlsOnly) {
    const auto parsed = Url::parse("HTTPS://Updates.Example/latest.json");
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->scheme, "https");
    EXPECT_EQ(parsed->text, "https://Updates.Example/latest.json");
    for (const auto* text : {"", "latest.json", "https://", "https://exa mple/x", "nope://x/y"})
        EXPECT_FALSE(Url::parse(text)) << text;
}

// GoogleTest makes a new fixture object for each test, so each one gets its own key pair and
// folder.
class UpdaterBuilderTest : public ::testing::Test {
  protected:
    // Returns a fresh builder by value, so a test can change its copy freely. Nothing is written
    // at the executable's path here; a test that installs has to create the file itself.
    UpdaterBuilder builder() const {
        UpdaterBuilder builder({{"https://updates.example/latest.json"}, key_.pubkey_base64()},
                               RUNNING_VERSION);
        builder.target("darwin-universal").executable(dir_.path() / "program");
        return builder;
    }

    testing::MinisignKey key_;
    testing::TempDir dir_;
};

TEST_F(UpdaterBuilderTest, BuildsFromTheSettings) {
    const auto built = builder().build();
    EXPECT_TRUE(built) << built.error();
}

TEST_F(UpdaterBuilderTest, RefusesEndpointsThatAreNotHttps) {
    auto refusing = builder();
    for (const auto* text : {"http://updates.example/latest.json", "ftp://updates.example/x"}) {
        // The bad endpoint comes second, after a good one, so the call must look past the first
        // entry and refuse the list as a whole.
        const auto set = refusing.endpoints({url("https://ok.example/latest.json"), url(text)});
        ASSERT_FALSE(set) << text;
        EXPECT_EQ(set.error(), fmt::format("the endpoint {} is not https", url(text).text));
    }
    // The refused list left the previous one in place.
    EXPECT_TRUE(refusing.build());
}

TEST_F(UpdaterBuilderTest, RefusesToBuildWithoutWhatItNeeds) {
    // Each case pairs one change with a part of the error that build() must then give. Setting an
    // empty endpoint list succeeds by itself; the error is due only at build().
    const struct {
        const char* name;
        std::function<void(UpdaterBuilder&)> change;
        std::string error;
    } cases[] = {
        {"no endpoint", [](auto& b) { ASSERT_TRUE(b.endpoints({})); }, "no update endpoint"},
        {"no key", [](auto& b) { b.pubkey(""); }, "not a two-line minisign public-key file"},
        {"not a key", [](auto& b) { b.pubkey("a2V5"); }, "not a two-line"},
        {"no target", [](auto& b) { b.target(""); }, "no update target"},
    };
    for (const auto& c : cases) {
        auto changed = builder();
        c.change(changed);
        const auto built = changed.build();
        ASSERT_FALSE(built) << c.name;
        EXPECT_NE(built.error().find(c.error), std::string::npos)
            << c.name << ": " << built.error();
    }
    // A constructor has no result to carry an error, so a plain-http endpoint passed in the
    // settings has to show up as a failed build().
    UpdaterBuilder from_bad_settings({{"http://updates.example/latest.json"}, key_.pubkey_base64()},
                                     RUNNING_VERSION);
    from_bad_settings.target("darwin-universal");
    EXPECT_FALSE(from_bad_settings.build());
}

TEST_F(UpdaterBuilderTest, ReportsEachChunkAndTheEndOfTheDownload) {
    const testing::TempDir site;
    const testing::UpdateServer server(site.path());
    const auto content = dir_.path() / "content";
    std::filesystem::create_directory(content);
    // The program is 300,010 bytes, but its long run of one character compresses well. The counts
    // below are therefore compared with the archive's size, not with the program's.
    const std::string program = "#!/bin/sh\n" + std::string(300'000, '#');
    write_file(content / "tolvane-diagnostic", program);
    testing::make_tar_gz(site.path() / "update.tar.gz", content, {"tolvane-diagnostic"});
    const auto archive = read_file(site.path() / "update.tar.gz");
    write_file(dir_.path() / "program", "old program");

    auto updater = builder().build();
    ASSERT_TRUE(updater) << updater.error();
    // The signature covers the very archive the server offers, and its trusted comment names the
    // same version and target as the other fields.
    const Update update{
        .version = *config::SemanticVersion::parse("0.0.11"),
        .current_version = RUNNING_VERSION,
        .target = "darwin-universal",
        .download_url = server.url("update.tar.gz"),
        .signature = key_.sign(site.path() / "update.tar.gz",
                               testing::release_comment("0.0.11", "darwin-universal"))};
    std::size_t received = 0;
    std::optional<std::uint64_t> total;
    std::atomic<int> finished = 0;
    runtime::Runtime runtime(2);
    // Lengths are added up while the total is overwritten, so the check at the end sees the last
    // chunk's total. The look at finished catches a chunk reported after the end.
    ChunkCallback on_chunk = [&](std::size_t length, std::optional<std::uint64_t> length_total) {
        EXPECT_EQ(finished, 0);
        received += length;
        total = length_total;
    };
    FinishCallback on_finish = [&] { ++finished; };
    const auto installed =
        testing::run_task(runtime, updater->download_and_install(update, on_chunk, on_finish));

    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(received, archive.size());
    EXPECT_EQ(total, archive.size());
    EXPECT_EQ(finished, 1);
    // The old text must be gone: the file now holds the program unpacked from the archive.
    EXPECT_EQ(read_file(dir_.path() / "program"), program);
}

}  // namespace
}  // namespace tolvane::host::updater
