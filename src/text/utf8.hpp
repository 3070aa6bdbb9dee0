/// UTF-8 checks and the lossy decoding used wherever outside bytes become text.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::text {

/// Whether `bytes` is well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

/// `bytes` with each ill-formed sequence (maximal subpart) replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

/// `utf8_lossy` of bytes the caller gives up: no copy when they are well-formed already.
std::string utf8_lossy_owned(std::string bytes);

}  // namespace tolvane::text
