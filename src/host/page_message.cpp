/*
 * Takes a page message apart in stages, first into text fields, then the id, then the JSON call,
 * so each stage can fail on its own. The split parts are views into the caller's message, which
 * must outlive them.
 */
#include "host/page_message.hpp"

#include "json/bounded_read.hpp"
#include "text/parse_number.hpp"

namespace tolvane::host {
namespace {

// Above this bound a JavaScript number can no longer tell neighbouring integers apart, so an id
// could name another call.
constexpr std::uint64_t MAX_SAFE_INTEGER = (std::uint64_t{1} << 53) - 1;

/// The text before the first blank of `rest`, which is left holding what follows that blank.
std::string_view take_field(std::string_view& rest) {
    const auto blank = rest.find(' ');
    // With no blank, the length is npos and the field takes all that is left.
    const auto field = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return field;
}

}  // namespace

PageMessage split_page_message(std::string_view message) {
    PageMessage parts;
    parts.proof = take_field(message);
    parts.id = take_field(message);
    // Blanks inside the JSON survive: `p 7 {"cmd": "a b"}` gives "p", "7" and the whole object.
    parts.call = message;
    return parts;
}

std::expected<std::uint64_t, std::string> parse_call_id(std::string_view id) {
    const auto number = text::parse_number<std::uint64_t>(id);
    if (!number || *number == 0 || *number > MAX_SAFE_INTEGER)
        return std::unexpected("the page's message has no call id");
    return *number;
}

std::expected<PageCall, std::string> decode_page_call(std::string_view text) {
    auto value = json::read_bounded(text);
    if (!value)
        return std::unexpected(value.error());
    if (!value->is_object())
        return std::unexpected("the call is not a JSON object");
    const auto command = value->find("cmd");
    if (command == value->end() || !command->is_string())
        return std::unexpected("the call names no command");
    PageCall call{command->get<std::string>(), nlohmann::json::object()};
    // Only an absent "args" gives the empty object; a present one is passed on whatever its JSON
    // type.
    if (const auto args = value->find("args"); args != value->end())
        call.args = std::move(*args);
    return call;
}

}  // namespace tolvane::host
