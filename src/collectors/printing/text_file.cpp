#include "collectors/printing/text_file.hpp"

#include <fstream>
#include <iterator>

#include "text/utf8.hpp"

namespace tolvane::collectors {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    if (path.native().find('\0') != std::string::npos)
        return std::nullopt;
    // A folder opens like a file here but gives no content.
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return std::nullopt;
    std::ifstream file{path, std::ios::binary};
    if (!file)
        return std::nullopt;
    std::string content{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    if (file.bad() || !text::is_valid_utf8(content))
        return std::nullopt;
    return content;
}

}  // namespace tolvane::collectors
