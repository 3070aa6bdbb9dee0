#include "collectors/printing/ppd_model.hpp"

#include "collectors/printing/text_file.hpp"
#include "text/white_space.hpp"

namespace tolvane::collectors {
namespace {

bool is_model_line(std::string_view line) {
    return line.starts_with("*NickName:") || line.starts_with("*ModelName:");
}

/// The text between the line's first and second colon (or its end), trimmed and unquoted.
std::string model_value(std::string_view line) {
    std::string_view value = line.substr(line.find(':') + 1);
    value = value.substr(0, value.find(':'));
    // White space may sit inside the quotes too (" Acme "): peel both until neither is left.
    std::size_t before = 0;
    do {
        before = value.size();
        value = text::trim_white_space(value);
        while (value.starts_with('"'))
            value.remove_prefix(1);
        while (value.ends_with('"'))
            value.remove_suffix(1);
    } while (value.size() != before);
    return std::string{value};
}

}  // namespace

std::optional<std::string> ppd_model(std::string_view ppd_text) {
    for (std::string_view line : text::split_lines(ppd_text)) {
        if (is_model_line(line))
            return model_value(line);
    }
    return std::nullopt;
}

std::optional<std::string> read_ppd_model(const std::filesystem::path& ppd_file) {
    const std::optional<std::string> text = read_text_file(ppd_file);
    if (!text)
        return std::nullopt;
    return ppd_model(*text);
}

}  // namespace tolvane::collectors
