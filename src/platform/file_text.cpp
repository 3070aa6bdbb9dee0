#include "platform/file_text.hpp"

#include <fstream>
#include <iterator>

namespace tolvane::platform {

std::optional<std::string> read_file_text(const std::filesystem::path& path) {
    // A folder opens like a file here but gives no content.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream file{path, std::ios::binary};
    if (!file)
        return std::nullopt;
    std::string text{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    if (file.bad())
        return std::nullopt;
    return text;
}

}  // namespace tolvane::platform
