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
    EXPECT_EQ(under_root("/tmp/tree", "/Applications/Duo Desktop.app"),
              fs::path("/tmp/tree/Applications/Duo Desktop.app"));
}

TEST(PathExists, CountsFilesDirectoriesAndLinkTargetsButNotBrokenLinks) {
    testing::TempDir temp;
    const fs::path& root = temp.path();
    fs::create_directories(root / "dir");
    std::ofstream(root / "file") << "x";
    fs::create_symlink(root / "dir", root / "link");
    fs::create_symlink(root / "gone", root / "broken");

    EXPECT_TRUE(path_exists(root / "dir"));
    EXPECT_TRUE(path_exists(root / "file"));
    EXPECT_TRUE(path_exists(root / "link"));
    EXPECT_FALSE(path_exists(root / "broken"));
    EXPECT_FALSE(path_exists(root / "missing"));
    EXPECT_FALSE(path_exists(root / "file" / "below-a-file"));
}

}  // namespace
}  // namespace tolvane::platform
