/// Where the printing tests find their fixture files.
#pragma once

#include <cstdlib>
#include <filesystem>

namespace tolvane::testing {

inline std::filesystem::path printing_fixtures() {
    const char* root = std::getenv("TOLVANE_FIXTURES");
    return std::filesystem::path{root != nullptr ? root : "../../fixtures"} / "printing";
}

}  // namespace tolvane::testing
