/// Strict Base64 decoding (standard alphabet, padded, no white space).
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

std::expected<std::string, std::string> decode_base64(std::string_view text);

}  // namespace tolvane::host::updater
