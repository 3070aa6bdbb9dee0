// The page's call messages ("<proof> <id> <call>"), each part compared with a reading of this
// target's own: the blanks split the message, an id is decimal digits for 1 to 2^53 - 1, and a
// call is taken exactly when it is safe JSON (as fuzz/json_oracle.hpp judges) holding an object
// with a text "cmd", its arguments being "args" or the empty object.
#include <optional>

#include "fuzz/fuzz_support.hpp"
#include "fuzz/json_oracle.hpp"
#include "host/page_message.hpp"

using namespace tolvane;

namespace {

std::optional<std::uint64_t> call_id(std::string_view digits) {
    constexpr std::uint64_t largest = (std::uint64_t{1} << 53) - 1;
    if (digits.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > largest)
            return std::nullopt;
    }
    return value == 0 ? std::nullopt : std::optional(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto parts = host::split_page_message(text);
    const auto first = text.find(' ');
    const auto second = first == std::string_view::npos ? first : text.find(' ', first + 1);
    const auto id_text = first == std::string_view::npos
                             ? std::string_view()
                             : text.substr(first + 1, second - first - 1);
    const auto call_text =
        second == std::string_view::npos ? std::string_view() : text.substr(second + 1);
    fuzz::require(parts.proof == text.substr(0, first) && parts.id == id_text &&
                      parts.call == call_text,
                  "the message splits at its first two blanks");

    const auto id = host::parse_call_id(parts.id);
    const auto expected_id = call_id(parts.id);
    fuzz::require(id ? expected_id == *id : !expected_id,
                  "an id is read exactly from decimal digits for 1 to 2^53 - 1");

    const auto call = host::decode_page_call(parts.call);
    std::optional<nlohmann::json> object;
    if (fuzz::acceptable_json(parts.call)) {
        auto value = nlohmann::json::parse(parts.call);
        if (value.is_object() && value.contains("cmd") && value["cmd"].is_string())
            object = std::move(value);
    }
    fuzz::require(call.has_value() == object.has_value(),
                  "a call is read exactly from a safe JSON object naming a command");
    if (!call)
        return 0;
    fuzz::require(call->command == (*object)["cmd"].get<std::string>(),
                  "the call's command is the message's");
    fuzz::require(call->args == object->value("args", nlohmann::json::object()),
                  "the call's arguments are the message's, or the empty object");
    return 0;
}
