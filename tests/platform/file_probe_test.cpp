/*
 * Checks how absolute paths are placed below a chosen root and which paths count as present. The
 * tests build small trees in a temporary directory, so the result does not depend on what the
 * machine has installed.
 */
#include "platform/file_probe.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/scoped_env.hpp"

namespace tolvane::platform {
namespace {

namespace fs = std::filesystem;

TEST(UnderRoot, PlacesAbsolutePathsInsideTheRoot) {
    EXPECT_EQ(under_root("/", "/opt/cisco/anyconnect"), fs::path("/opt/cisco/anyconnect"));
    // A plain join with operator/ would drop the root, because the right-hand path is absolute.
    EXPECT_EQ(under_root("/tmp/tree", "/Applications/Duo Desktop.app"),
              fs::path("/tmp/tree/Applications/Duo Desktop.app"));
}

TEST(PathExists, CountsFilesDirectoriesAndLinkTargetsButNotBrokenLinks) {
    testing::TempDir temp;
    const fs::path& root = temp.path();
    fs::create_directories(root / "dir");
    std::ofstream(root / "file") << "x";
    fs::create_symlink(root / "dir", root / "link");
    // The link itself exists but its target is never created, so a check that did not follow links
    // would count it.
    fs::create_symlink(root / "gone", root / "broken");

    EXPECT_TRUE(path_exists(root / "dir"));
    EXPECT_TRUE(path_exists(root / "file"));
    EXPECT_TRUE(path_exists(root / "link"));
    EXPECT_FALSE(path_exists(root / "broken"));
    EXPECT_FALSE(path_exists(root / "missing"));
    // Here the system reports that a parent is not a directory, not that the file is missing; both
    // must give false.
    EXPECT_FALSE(path_exists(root / "file" / "below-a-file"));
}

TEST(AnyPathExistsUnder, LooksForEachPathInsideTheRoot) {
    testing::TempDir temp;
    const fs::path& root = temp.path();
    fs::create_directories(root / "opt" / "present");
    constexpr std::string_view present[] = {"/opt/missing", "/opt/present"};
    constexpr std::string_view absent[] = {"/opt/missing", "/opt/also-missing"};

    EXPECT_TRUE(any_path_exists_under(root, present));
    EXPECT_FALSE(any_path_exists_under(root, absent));
    EXPECT_FALSE(any_path_exists_under(root, {}));
}

}  // namespace
}  // namespace tolvane::platform
