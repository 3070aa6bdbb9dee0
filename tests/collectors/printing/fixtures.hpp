/// Where the printing tests find their fixture files.
#pragma once

#include <filesystem>

#include "support/fixtures.hpp"

namespace tolvane::testing {

inline std::filesystem::path printing_fixtures() {
    return fixture_path("printing");
}

}  // namespace tolvane::testing
