/// Clearing away what interrupted updates left beside the program.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace tolvane::host::updater {

/// Removes the temporary files that earlier runs left beside `executable`: regular files named
/// as `TemporaryFile::create_beside(executable, purpose)` names them, for one of `purposes`,
/// that no process holds locked. Logs one line naming what it removed, and one for each such
/// file it could not remove; touches nothing else.
void remove_leftovers(const std::filesystem::path& executable,
                      const std::vector<std::string_view>& purposes);

}  // namespace tolvane::host::updater
