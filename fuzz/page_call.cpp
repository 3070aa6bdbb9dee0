// The page's call messages: an accepted call is one bounded JSON object with its id and command,
// and its arguments are those of the message (the empty object when it names none).
#include "fuzz/fuzz_support.hpp"
#include "host/page_message.hpp"
#include "json/bounded_read.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto call = host::parse_page_call(text);
    if (!call)
        return 0;
    const auto value = json::read_bounded(text);
    fuzz::require(value && value->is_object(), "an accepted call is one bounded JSON object");
    fuzz::require(value->at("id") == call->id && value->at("cmd") == call->command,
                  "the call's id and command are the message's");
    const auto args = value->find("args");
    fuzz::require(call->args == (args == value->end() ? nlohmann::json::object() : *args),
                  "the call's arguments are the message's, or the empty object");
    return 0;
}
