/*
 * Searches captured log records for a given level, target and start of message.
 */
#include "websocket/log_records.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tolvane::testing {

bool has_record(const LogCapture& logs, std::string_view level, std::string_view target,
                std::string_view message_start) {
    // The level is padded to five characters, so "INFO" is followed by two spaces and "ERROR" by
    // one. Text after the message start is free.
    const auto tag = fmt::format(" {:<5} {}] {}", level, target, message_start);
    const auto records = logs.records();
    return std::any_of(records.begin(), records.end(), [&](const std::string& record) {
        return record.find(tag) != std::string::npos;
    });
}

}  // namespace tolvane::testing
