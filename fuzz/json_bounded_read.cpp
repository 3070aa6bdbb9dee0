// read_bounded: whatever it accepts is one JSON value with no NUL byte and bounded nesting, and
// it accepts every such text.
#include <nlohmann/json.hpp>

#include "fuzz/fuzz_support.hpp"
#include "json/bounded_read.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto value = json::read_bounded(text);
    const bool safe = !json::unsafe_text_reason(text) && !text.starts_with("\xEF\xBB\xBF");
    if (!value) {
        fuzz::require(!safe || !nlohmann::json::accept(text), "a safe, valid text is accepted");
        return 0;
    }
    fuzz::require(safe, "an accepted text has no NUL, no byte-order mark and bounded nesting");
    const auto again = json::read_bounded(value->dump());
    fuzz::require(again && *again == *value, "an accepted value reads back from its own text");
    return 0;
}
