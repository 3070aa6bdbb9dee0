// The model of a PPD file read from its start in blocks up to a bound, against a line-by-line
// reading of the whole input: the value of the first "*NickName:" or "*ModelName:" line that is
// whole within the bound (the last line counts once the file fits), between its first and
// second colon, white space and quotes peeled from both ends; nothing when the text up to that
// line is not UTF-8. The first two bytes pick the block size and the bound.
#include "collectors/printing/ppd_model.hpp"

#include <string>
#include <vector>

#include "fuzz/file_input.hpp"
#include "fuzz/fuzz_support.hpp"
#include "fuzz/independent_text.hpp"

using namespace tolvane;

namespace {

/// `value` without the white space and double quotes at either end.
std::string peeled(std::string_view value) {
    std::vector<fuzz::Decoded> points;
    for (std::string_view rest = value; !rest.empty();) {
        const auto decoded = fuzz::decode_one(rest);
        fuzz::require(decoded.has_value(), "a model comes from UTF-8 text");
        points.push_back(*decoded);
        rest.remove_prefix(decoded->length);
    }
    const auto kept = [](const fuzz::Decoded& d) {
        return d.code_point != '"' && !fuzz::is_white_space(d.code_point);
    };
    std::size_t first = 0;
    std::size_t begin = 0;
    while (first < points.size() && !kept(points[first]))
        begin += points[first++].length;
    std::size_t last = points.size();
    std::size_t end = value.size();
    while (last > first && !kept(points[last - 1]))
        end -= points[--last].length;
    return std::string(value.substr(begin, end - begin));
}

std::optional<std::string> expected_model(std::string_view ppd, std::size_t limit) {
    const bool fits = ppd.size() <= limit;
    const std::string_view held = fits ? ppd : ppd.substr(0, limit);
    for (const fuzz::Line& line : fuzz::lines_of(held)) {
        if (!line.ended && !fits)
            return std::nullopt;  // cut by the bound
        if (!line.text.starts_with("*NickName:") && !line.text.starts_with("*ModelName:"))
            continue;
        if (!fuzz::well_formed_utf8(held.substr(0, line.end)))
            return std::nullopt;
        std::string_view value = line.text.substr(line.text.find(':') + 1);
        value = value.substr(0, value.find(':'));
        return peeled(value);
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto input = fuzz::bounded_file_input(data, size);
    if (!input)
        return 0;
    const auto& [bounds, ppd] = *input;
    const fuzz::MemoryFile file(ppd);
    fuzz::require(
        collectors::read_ppd_model(file.path(), bounds) == expected_model(ppd, bounds.limit),
        "the model of the first whole model line within the bound");
    return 0;
}
