/*
 * Reads a file whole and passes it on only as valid UTF-8.
 */
#include "collectors/printing/text_file.hpp"

#include "platform/file_text.hpp"
#include "text/utf8.hpp"

namespace tolvane::collectors {

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
    // The system takes a path as NUL-terminated text, so it would open the shorter name before the
    // NUL.
    if (path.native().find('\0') != std::string::npos)
        return std::nullopt;
    auto content = platform::read_file_text(path);
    if (!content || !text::is_valid_utf8(*content))
        return std::nullopt;
    return content;
}

}  // namespace tolvane::collectors
