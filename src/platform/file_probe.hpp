/// Existence tests of fixed machine paths, relative to a root so tests can use a fake tree.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

namespace tolvane::platform {

/// Where probes look for the machine's files and processes; the real machine by default.
struct MachineRoots {
    std::filesystem::path file_system{"/"};
    std::filesystem::path proc{"/proc"};
};

/// The absolute path `path` as seen inside the tree at `root` ("/" leaves it unchanged).
std::filesystem::path under_root(const std::filesystem::path& root,
                                 const std::filesystem::path& path);

/// Whether the path's metadata can be read, following symbolic links; any error counts as absent.
bool path_exists(const std::filesystem::path& path);

/// Whether any of the absolute paths `paths` exists inside the tree at `root`.
bool any_path_exists_under(const std::filesystem::path& root,
                           std::span<const std::string_view> paths);

}  // namespace tolvane::platform
