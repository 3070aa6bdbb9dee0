#include "collectors/printing/ppd_model.hpp"

#include <string_view>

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

/// Where a line lies in the text held, its line end (and a carriage return before it) left out.
struct LineSpan {
    std::size_t start = 0;
    std::size_t end = 0;
};

/// Finds the first model line as the read adds blocks to a file's head. A line is judged once
/// its line end is held; the last line of a file read whole, which may have none, once the
/// file is known to end there.
class ModelLineScan {
  public:
    bool found_in(std::string_view held) {
        for (std::size_t line_end = held.find('\n', next_line_); line_end != std::string_view::npos;
             line_end = held.find('\n', next_line_)) {
            if (judge(held, line_end))
                return true;
        }
        return false;
    }

    void judge_last_line(std::string_view whole) {
        if (!model_ && next_line_ < whole.size())
            judge(whole, whole.size());
    }

    const std::optional<LineSpan>& model_line() const { return model_; }

  private:
    /// Judges the line from `next_line_` to `line_end`, where a line feed or the file's end lies.
    bool judge(std::string_view held, std::size_t line_end) {
        std::string_view line = held.substr(next_line_, line_end - next_line_);
        if (line_end < held.size() && line.ends_with('\r'))
            line.remove_suffix(1);
        if (is_model_line(line))
            model_ = LineSpan{next_line_, next_line_ + line.size()};
        next_line_ = line_end + 1;
        return model_.has_value();
    }

    std::size_t next_line_ = 0;
    std::optional<LineSpan> model_;
};

}  // namespace

std::optional<std::string> read_ppd_model(const std::filesystem::path& ppd_file,
                                          platform::ReadBounds bounds) {
    ModelLineScan scan;
    const auto head = platform::read_file_head(
        ppd_file, bounds, [&scan](std::string_view held) { return scan.found_in(held); });
    if (!head)
        return std::nullopt;
    if (head->whole)
        scan.judge_last_line(head->bytes);
    const std::optional<LineSpan>& line = scan.model_line();
    if (!line)
        return std::nullopt;
    // What follows the model line is not all read, so it is not judged either.
    const std::string_view through_line = std::string_view{head->bytes}.substr(0, line->end);
    if (!text::is_valid_utf8(through_line))
        return std::nullopt;
    return model_value(through_line.substr(line->start));
}

}  // namespace tolvane::collectors
