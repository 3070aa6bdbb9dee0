// The PPD model line: the value of the first "*NickName:" or "*ModelName:" line, without
// surrounding quotes and white space.
#include "collectors/printing/ppd_model.hpp"

#include "fuzz/fuzz_support.hpp"
#include "text/white_space.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto model = collectors::ppd_model(text);
    if (!model)
        return 0;
    fuzz::require(text.contains("*NickName:") || text.contains("*ModelName:"),
                  "a model comes from a model line");
    fuzz::require(text.contains(*model), "the model is text of the file");
    fuzz::require(text::trim_white_space(*model) == *model, "no white space surrounds the model");
    fuzz::require(!model->starts_with('"') && !model->ends_with('"'),
                  "no quote surrounds the model");
    return 0;
}
