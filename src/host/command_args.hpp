/// Decoding a page call's arguments, with the host's rejection texts for bad ones.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "host/invoke.hpp"

namespace tolvane::host {

/// "invalid args `<key>` for command `<command>`: <description>"
std::string invalid_args(std::string_view key, std::string_view command,
                         std::string_view description);

/// The text under `key`; else the rejection text for the call.
std::expected<std::string, std::string> string_arg(const Invoke& call, std::string_view key);

/// The list of texts under `key`; else the rejection text for the call.
std::expected<std::vector<std::string>, std::string> string_list_arg(const Invoke& call,
                                                                     std::string_view key);

/// The unsigned integer under `key`; else the rejection text for the call.
std::expected<std::uint64_t, std::string> unsigned_arg(const Invoke& call, std::string_view key);

}  // namespace tolvane::host
