#include "collectors/printing/ppd_model.hpp"

#include "text/utf8.hpp"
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

/// Finds the end of the first whole model line as the read adds blocks to a file's head.
class ModelLineScan {
  public:
    bool found_in(std::string_view held) {
        for (std::size_t line_end = held.find('\n', next_line_); line_end != std::string_view::npos;
             line_end = held.find('\n', next_line_)) {
            const bool model = is_model_line(held.substr(next_line_, line_end - next_line_));
            next_line_ = line_end + 1;
            if (model)
                return true;
        }
        return false;
    }
    /// Where the lines not yet scanned begin: past the model line once it is found.
    std::size_t next_line() const { return next_line_; }

  private:
    std::size_t next_line_ = 0;
};

}  // namespace

std::optional<std::string> ppd_model(std::string_view ppd_text) {
    for (std::string_view line : text::split_lines(ppd_text)) {
        if (is_model_line(line))
            return model_value(line);
    }
    return std::nullopt;
}

std::optional<std::string> read_ppd_model(const std::filesystem::path& ppd_file,
                                          platform::ReadBounds bounds) {
    ModelLineScan scan;
    const auto head = platform::read_file_head(
        ppd_file, bounds, [&scan](std::string_view held) { return scan.found_in(held); });
    if (!head)
        return std::nullopt;
    std::string_view text = head->bytes;
    if (!head->whole) {
        // Stopped at the model line, or at the limit with the line it cuts left out.
        text = text.substr(0, scan.next_line());
    }
    if (!text::is_valid_utf8(text))
        return std::nullopt;
    return ppd_model(text);
}

}  // namespace tolvane::collectors
