/// Where the tests' fixture files live: TOLVANE_FIXTURES, which CTest sets for every test.
#pragma once

#include <filesystem>
#include <string_view>

namespace tolvane::testing {

/// `relative` under the fixtures folder (TOLVANE_FIXTURES, else the source tree's).
std::filesystem::path fixture_path(std::string_view relative = {});

}  // namespace tolvane::testing
