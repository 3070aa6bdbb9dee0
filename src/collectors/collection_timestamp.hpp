/// The collection time stamp: RFC 3339 in UTC with the shortest of 0/3/6/9 fraction digits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace tolvane::collectors {

/// e.g. "2024-05-01T12:00:00+00:00", "2024-05-01T12:00:00.250+00:00"; `nanoseconds` < 10^9.
std::string format_collection_timestamp(std::chrono::sys_seconds seconds,
                                        std::uint32_t nanoseconds);

/// The system wall clock now, formatted as above.
std::string collection_timestamp_now();

}  // namespace tolvane::collectors
