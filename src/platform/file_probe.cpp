#include "platform/file_probe.hpp"

#include <system_error>

namespace tolvane::platform {

std::filesystem::path under_root(const std::filesystem::path& root,
                                 const std::filesystem::path& path) {
    return root / path.relative_path();
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

}  // namespace tolvane::platform
