// read_bounded takes exactly the texts that are one valid JSON value with no NUL byte, no
// byte-order mark and nesting within the bound, as judged apart from it; what it takes reads
// back from its own text.
#include "fuzz/fuzz_support.hpp"
#include "fuzz/json_oracle.hpp"
#include "json/bounded_read.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto value = json::read_bounded(text);
    fuzz::require(value.has_value() == fuzz::acceptable_json(text),
                  "a text is read exactly when it is safe, valid JSON");
    if (!value)
        return 0;
    const auto again = json::read_bounded(value->dump());
    fuzz::require(again && *again == *value, "an accepted value reads back from its own text");
    return 0;
}
