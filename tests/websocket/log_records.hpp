/// Finding a log record by its level, target and message, as the formatted line shows them.
#pragma once

#include <string_view>

#include "support/log_capture.hpp"

namespace tolvane::testing {

/// Whether a record of `level` ("INFO", "ERROR", ...) with `target` has a message that begins
/// with `message_start`.
bool has_record(const LogCapture& logs, std::string_view level, std::string_view target,
                std::string_view message_start);

}  // namespace tolvane::testing
