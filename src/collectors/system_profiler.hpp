/// Reading `system_profiler <data type> -json` listings, shared by the hardware and video sections.
#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::collectors {

/// The items of `data_type` in one listing's output; empty when that key holds no array, an
/// error when the output is not one JSON document or is refused by `json::read_bounded`.
std::expected<std::vector<nlohmann::json>, std::string> parse_listing_items(
    std::string_view output, const std::string& data_type);

/// Runs `system_profiler <data_type> -json` and returns its items; empty when the program gives
/// nothing. Output that is not JSON gives an empty list and `parse_warning` at warn level.
std::vector<nlohmann::json> system_profiler_items(const std::string& data_type,
                                                  std::string_view log_target,
                                                  std::string_view parse_warning);

/// The text under `key` when the item is an object holding a string there.
std::optional<std::string> string_member(const nlohmann::json& item, const std::string& key);

/// Drops "0x" from the start as often as it is there ("0x0x10de" gives "10de").
std::string strip_hex_prefixes(std::string_view id);

}  // namespace tolvane::collectors
