/// A message as the page's bridge posts it: "<proof> <id> <call>", the call being the JSON object
/// {"cmd": text, "args": object}. The proof and the id stand outside the JSON so that a call
/// that cannot be decoded can still be checked and answered.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvane::host {

/// A message split into its parts, not yet checked.
struct PageMessage {
    std::string_view proof;
    std::string_view id;
    std::string_view call;
};

struct PageCall {
    std::string command;
    nlohmann::json args;
};

/// `message` split at its first two blanks; an id or call that is missing comes out empty.
PageMessage split_page_message(std::string_view message);

/// The call id: decimal digits for a number from 1 to 2^53 - 1, as the page counts its calls.
std::expected<std::uint64_t, std::string> parse_call_id(std::string_view id);

/// The call in `text`, read through the bounded JSON reader; a missing "args" counts as the
/// empty object.
std::expected<PageCall, std::string> decode_page_call(std::string_view text);

}  // namespace tolvane::host
