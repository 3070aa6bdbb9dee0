#include "support/fixtures.hpp"

#include <cstdlib>

namespace tolvane::testing {

std::filesystem::path fixture_path(std::string_view relative) {
    // Test discovery runs the binaries without CTest's environment, so fall back to the tree.
    const char* root = std::getenv("TOLVANE_FIXTURES");
    return std::filesystem::path(root != nullptr ? root : TOLVANE_FIXTURES_DIR) / relative;
}

}  // namespace tolvane::testing
