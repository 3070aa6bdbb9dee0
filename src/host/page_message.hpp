/// A call as the page's bridge posts it: {"id": number, "cmd": text, "args": object}.
#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvane::host {

struct PageCall {
    std::uint64_t id = 0;
    std::string command;
    nlohmann::json args;
};

/// The call in `message`; a missing "args" counts as the empty object.
std::expected<PageCall, std::string> parse_page_call(std::string_view message);

}  // namespace tolvane::host
