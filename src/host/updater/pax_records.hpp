/// What a pax extended header says about the entry after it, read as GNU tar reads it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "host/updater/archive_error.hpp"

namespace tolvane::host::updater {

/// The records of one pax extended header that decide where an entry's bytes are and what it
/// is named. Other records (owner, times, attributes) change neither.
struct PaxRecords {
    std::optional<std::string> path;
    std::optional<std::uint64_t> size;
};

/// Reads `body` ("LENGTH KEY=VALUE\n" records) of the extended header named `header`. Refuses
/// what readers take in different ways: any other layout, a NUL byte, an empty path, numbers
/// that are not plain decimal (times: decimal with an optional sign and fraction), and the
/// records of sparse files.
std::expected<PaxRecords, ArchiveError> read_pax_records(std::string_view body,
                                                         std::string_view header);

}  // namespace tolvane::host::updater
