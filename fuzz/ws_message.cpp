// The session's incoming text messages: an accepted text is one JSON value surrounded only by
// JSON white space, with no NUL byte and bounded nesting.
#include "websocket/ws_message.hpp"

#include "fuzz/fuzz_support.hpp"
#include "json/bounded_read.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto message = websocket::parse_ws_message(text);
    if (!message)
        return 0;
    const auto value = json::read_bounded(text);
    fuzz::require(value.has_value(), "an accepted message is one bounded JSON value");
    fuzz::require(value->is_object() || (value->is_array() && value->size() <= 5),
                  "an accepted message is an object or an array of up to five values");
    return 0;
}
