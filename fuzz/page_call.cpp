// The page's call messages ("<proof> <id> <call>"): the parts put back together give the message,
// an accepted id is a safe integer in decimal digits, and an accepted call is one
// bounded JSON object whose command and arguments (the empty object when it names none) are the
// message's.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_support.hpp"
#include "host/page_message.hpp"
#include "json/bounded_read.hpp"

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto parts = host::split_page_message(text);
    if (text.find(' ', parts.proof.size() + 1) != std::string_view::npos) {
        const std::string joined =
            std::string(parts.proof) + ' ' + std::string(parts.id) + ' ' + std::string(parts.call);
        fuzz::require(joined == text, "the message's parts put together are the message");
    }
    fuzz::require(parts.proof.find(' ') == std::string_view::npos &&
                      parts.id.find(' ') == std::string_view::npos,
                  "the proof and the id hold no blank");

    if (const auto id = host::parse_call_id(parts.id)) {
        fuzz::require(*id >= 1 && *id < (std::uint64_t{1} << 53), "an id is a safe integer");
        const auto digits =
            parts.id.substr(std::min(parts.id.find_first_not_of('0'), parts.id.size()));
        fuzz::require(std::to_string(*id) == digits, "an id is written in decimal digits alone");
    }

    const auto call = host::decode_page_call(parts.call);
    if (!call)
        return 0;
    const auto value = json::read_bounded(parts.call);
    fuzz::require(value && value->is_object(), "an accepted call is one bounded JSON object");
    fuzz::require(value->at("cmd") == call->command, "the call's command is the message's");
    const auto args = value->find("args");
    fuzz::require(call->args == (args == value->end() ? nlohmann::json::object() : *args),
                  "the call's arguments are the message's, or the empty object");
    return 0;
}
