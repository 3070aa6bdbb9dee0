/*
 * Checks that a signature's trusted comment names the version and the target on offer, each
 * exactly once. A table of comments goes through check_release_comment with a parsed version and a
 * fixed target, and the result is either acceptance or one exact message.
 */
#include "host/updater/release_comment.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace tolvane::host::updater {
namespace {

TEST(ReleaseComment, MustNameTheOfferedVersionAndTargetOnce) {
    // Fields are separated by blanks or tabs and may come in any order among others. A field
    // counts by its whole name, so "release-version:" is no version, and "version: 1.2.3+build.7"
    // gives an empty version because the value ends at the blank.
    const struct {
        std::string_view comment;
        std::optional<std::string_view> error;  // nothing: accepted
        std::string_view offered = "1.2.3+build.7";
    } cases[] = {
        {"version:1.2.3+build.7 target:darwin-universal", {}},
        {"timestamp:1765000000\tfile:update.tar.gz target:darwin-universal version:1.2.3+build.7",
         {}},
        {"version:1.2.3+build.6 target:darwin-universal",
         "the signed build is version 1.2.3+build.6, not the offered 1.2.3+build.7"},
        {"version:1.2.2 target:darwin-universal",
         "the signed build is version 1.2.2, not the offered 1.2.3+build.7"},
        // A signed version that merely begins with the offered one is another release.
        {"version:1.2.3+build.70 target:darwin-universal",
         "the signed build is version 1.2.3+build.70, not the offered 1.2.3+build.7"},
        {"version:1.2.3-rc.1 target:darwin-universal",
         "the signed build is version 1.2.3-rc.1, not the offered 1.2.3", "1.2.3"},
        {"version:1.2.3+build.7 target:linux-x86_64",
         "the signed build is for the target linux-x86_64, not darwin-universal"},
        {"version:1.2.3+build.7 target:darwin-universal2",
         "the signed build is for the target darwin-universal2, not darwin-universal"},
        {"version: 1.2.3+build.7 target:darwin-universal",
         "the signed build is version , not the offered 1.2.3+build.7"},
        {"timestamp:1765000000 file:update.tar.gz hashed",
         "the signature's trusted comment names no version"},
        {"version:1.2.3+build.7", "the signature's trusted comment names no target"},
        {"", "the signature's trusted comment names no version"},
        {"version:1.2.3+build.7 version:1.2.3+build.7 target:darwin-universal",
         "the signature's trusted comment names more than one version"},
        {"version:1.2.3+build.7 target:darwin-universal target:linux-x86_64",
         "the signature's trusted comment names more than one target"},
        {"release-version:1.2.3+build.7 target:darwin-universal",
         "the signature's trusted comment names no version"},
    };
    for (const auto& c : cases) {
        // The offered text is parsed unchecked, so a row must give a valid version. One row offers
        // 1.2.3 to show that its pre-release 1.2.3-rc.1 is a different version.
        const auto checked = check_release_comment(
            c.comment, *config::SemanticVersion::parse(c.offered), "darwin-universal");
        if (!c.error) {
            EXPECT_TRUE(checked) << c.comment << ": " << checked.error();
        } else {
            ASSERT_FALSE(checked) << c.comment;
            // Compared in full, so a change to a message's wording has to be made here too.
            EXPECT_EQ(checked.error(), *c.error) << c.comment;
        }
    }
}

}  // namespace
}  // namespace tolvane::host::updater
