/*
 * Splits a clock reading into whole seconds and a nanosecond remainder, then writes date, time and
 * fraction with a fixed "+00:00" offset.
 */
#include "collectors/collection_timestamp.hpp"

#include <fmt/format.h>

namespace tolvane::collectors {
namespace {

// Years outside 0 to 9999 carry a sign: 12024 gives "+12024" and -5 gives "-0005".
std::string format_year(int year) {
    return year >= 0 && year <= 9999 ? fmt::format("{:04}", year) : fmt::format("{:+05}", year);
}

// Drops digits in groups of three: 250,000,000 gives ".250", 1,500,000 gives ".001500" and 1,500
// gives ".000001500".
std::string format_fraction(std::uint32_t nanoseconds) {
    if (nanoseconds == 0)
        return "";
    if (nanoseconds % 1'000'000 == 0)
        return fmt::format(".{:03}", nanoseconds / 1'000'000);
    if (nanoseconds % 1'000 == 0)
        return fmt::format(".{:06}", nanoseconds / 1'000);
    return fmt::format(".{:09}", nanoseconds);
}

}  // namespace

std::string format_collection_timestamp(std::chrono::sys_seconds seconds,
                                        std::uint32_t nanoseconds) {
    using namespace std::chrono;
    // Rounds down and not toward zero, so one second before 1970 falls on 1969-12-31 at 23:59:59.
    const sys_days day = floor<days>(seconds);
    const year_month_day date(day);
    const hh_mm_ss time(seconds - day);
    return fmt::format("{}-{:02}-{:02}T{:02}:{:02}:{:02}{}+00:00", format_year(int(date.year())),
                       unsigned(date.month()), unsigned(date.day()), time.hours().count(),
                       time.minutes().count(), time.seconds().count(),
                       format_fraction(nanoseconds));
}

std::string collection_timestamp_now() {
    using namespace std::chrono;
    const auto now = time_point_cast<nanoseconds>(system_clock::now());
    // Rounding down keeps the remainder between 0 and 999,999,999, which fits the unsigned
    // parameter.
    const auto seconds = floor<std::chrono::seconds>(now);
    return format_collection_timestamp(seconds,
                                       static_cast<std::uint32_t>((now - seconds).count()));
}

}  // namespace tolvane::collectors
