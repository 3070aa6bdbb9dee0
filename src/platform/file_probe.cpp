/*
 * Tests whether paths exist beneath a chosen root, treating file-system errors as absence.
 */
#include "platform/file_probe.hpp"

#include <algorithm>
#include <system_error>

namespace tolvane::platform {

std::filesystem::path under_root(const std::filesystem::path& root,
                                 const std::filesystem::path& path) {
    // Appending an absolute path would replace the root, so the leading slash goes first: "/fake"
    // and "/etc/hosts" give "/fake/etc/hosts".
    return root / path.relative_path();
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

bool any_path_exists_under(const std::filesystem::path& root,
                           std::span<const std::string_view> paths) {
    return std::ranges::any_of(
        paths, [&root](std::string_view path) { return path_exists(under_root(root, path)); });
}

}  // namespace tolvane::platform
