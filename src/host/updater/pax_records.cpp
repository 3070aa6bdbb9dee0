/*
 * Reads the body of a pax extended header record by record and keeps the path and size it gives.
 * `read_pax_records` cuts each record off the front by its own length, splits it at the equals
 * sign and checks the value by its key, using the small text predicates above it. The first record
 * that breaks a rule refuses the whole header.
 */
#include "host/updater/pax_records.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace tolvane::host::updater {
namespace {

/// More digits than a size or owner may have; also keeps every value inside 64 bits.
constexpr std::size_t MAX_DIGITS = 18;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Signs, blanks and the empty text fail. Leading zeros pass but count towards the digit limit.
bool plain_decimal(std::string_view text) {
    return !text.empty() && text.size() <= MAX_DIGITS && std::ranges::all_of(text, is_digit);
}

// Needs text that `plain_decimal` has accepted; nothing here checks for other characters or for
// overflow.
std::uint64_t decimal_value(std::string_view digits) {
    std::uint64_t value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

/// Seconds as pax writes times: an optional minus, digits, and an optional fraction.
bool decimal_time(std::string_view text) {
    if (text.starts_with('-'))
        text.remove_prefix(1);
    const auto point = text.find('.');
    if (point == std::string_view::npos)
        return plain_decimal(text);
    // Digits are needed on both sides of the point: "-1.5" passes, "1." and ".5" do not. The
    // fraction may have any length, as it is never converted.
    const auto fraction = text.substr(point + 1);
    return plain_decimal(text.substr(0, point)) && !fraction.empty() &&
           std::ranges::all_of(fraction, is_digit);
}

/// Records by which GNU tar, star and Solaris describe sparse files.
bool is_sparse_record(std::string_view key) {
    return key.starts_with("GNU.sparse.") || key == "SCHILY.realsize" || key == "SUN.holesdata";
}

}  // namespace

std::expected<PaxRecords, ArchiveError> read_pax_records(std::string_view body,
                                                         std::string_view header) {
    const auto refuse = [&](ArchiveFault fault, std::string_view why) {
        return std::unexpected(
            ArchiveError{fault, fmt::format("the archive entry {} {}", header, why)});
    };
    // Readers differ on where a NUL byte ends the records.
    if (body.find('\0') != std::string_view::npos)
        return refuse(ArchiveFault::non_standard, "has a NUL byte in its pax records");
    PaxRecords records;
    while (!body.empty()) {
        const auto blank = body.find(' ');
        const auto length_text = body.substr(0, blank);
        if (blank == std::string_view::npos || !plain_decimal(length_text))
            return refuse(ArchiveFault::non_standard, "has a malformed pax record");
        const auto length = decimal_value(length_text);
        // The order counts: the first two tests keep `length - 1` inside the body, and the first
        // also keeps the subtraction below from wrapping.
        if (length <= blank + 1 || length > body.size() || body[length - 1] != '\n')
            return refuse(ArchiveFault::non_standard, "has a malformed pax record");
        // The length counts its own digits, the blank and the newline. For "12 path=a/b\n",
        // `blank` is 2 and the record is the 12 - 2 - 2 = 8 characters "path=a/b".
        const auto record = body.substr(blank + 1, length - blank - 2);
        body.remove_prefix(length);
        // Only the first equals sign splits, so a value may contain more of them.
        const auto equals = record.find('=');
        if (equals == 0 || equals == std::string_view::npos)
            return refuse(ArchiveFault::non_standard, "has a malformed pax record");
        const auto key = record.substr(0, equals);
        const auto value = record.substr(equals + 1);
        if (is_sparse_record(key))
            return refuse(ArchiveFault::sparse, "is a sparse file");
        // All three must be plain numbers, but only the size is kept. When a key is repeated, the
        // last record wins.
        if (key == "size" || key == "uid" || key == "gid") {
            if (!plain_decimal(value))
                return refuse(ArchiveFault::non_standard,
                              fmt::format("has a pax {} that is not a plain decimal number", key));
            if (key == "size")
                records.size = decimal_value(value);
        } else if (key == "mtime" || key == "atime" || key == "ctime") {
            if (!decimal_time(value))
                return refuse(ArchiveFault::non_standard,
                              fmt::format("has a pax {} that is not a decimal time", key));
        } else if (key == "path") {
            if (value.empty())
                return refuse(ArchiveFault::non_standard, "has an empty pax path");
            records.path = std::string(value);
        }
    }
    // An empty body ends up here too, with neither member set.
    return records;
}

}  // namespace tolvane::host::updater
