/*
 * Pins the text form of a collection timestamp. One test formats fixed instants and compares the
 * whole string; the other takes the current time, which cannot be predicted, and checks only its
 * shape through `has_timestamp_shape`.
 */
#include "collectors/collection_timestamp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace tolvane::collectors {
namespace {

using namespace std::chrono;

TEST(CollectionTimestamp, FractionDigitsFollowTheFinestNonZeroUnit) {
    const sys_seconds noon = sys_days(2024y / May / 1) + 12h + 34min + 56s;
    struct Case {
        sys_seconds seconds;
        std::uint32_t nanoseconds;
        const char* expected;
    };
    // The fraction has 0, 3, 6 or 9 digits, the fewest that lose nothing: 250'000 ns is 250 whole
    // microseconds, so it gives ".000250", while 1 ns needs all nine. Years are padded to four
    // digits, and a sign appears only outside 0 to 9999.
    const Case cases[] = {
        {noon, 0, "2024-05-01T12:34:56+00:00"},
        {noon, 250'000'000, "2024-05-01T12:34:56.250+00:00"},
        {noon, 1'000'000, "2024-05-01T12:34:56.001+00:00"},
        {noon, 250'000, "2024-05-01T12:34:56.000250+00:00"},
        {noon, 123'456'000, "2024-05-01T12:34:56.123456+00:00"},
        {noon, 1, "2024-05-01T12:34:56.000000001+00:00"},
        {noon, 999'999'999, "2024-05-01T12:34:56.999999999+00:00"},
        {sys_days(1970y / January / 1), 0, "1970-01-01T00:00:00+00:00"},
        {sys_days(2023y / December / 31) + 23h + 59min + 59s, 0, "2023-12-31T23:59:59+00:00"},
        {sys_days(year(987) / March / 4), 0, "0987-03-04T00:00:00+00:00"},
        {sys_days(year(0) / January / 1), 0, "0000-01-01T00:00:00+00:00"},
        {sys_days(year(9999) / December / 31), 0, "9999-12-31T00:00:00+00:00"},
        {sys_days(year(10000) / January / 1), 0, "+10000-01-01T00:00:00+00:00"},
        {sys_days(year(-1) / January / 1), 0, "-0001-01-01T00:00:00+00:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_collection_timestamp(c.seconds, c.nanoseconds), c.expected);
    }
}

/// Whether `text` has the shape "YYYY-MM-DDTHH:MM:SS[.fraction of 3, 6 or 9 digits]+00:00".
bool has_timestamp_shape(const std::string& text) {
    const std::string pattern = "dddd-dd-ddTdd:dd:dd";
    if (text.size() < pattern.size() || !text.ends_with("+00:00"))
        return false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (pattern[i] == 'd' ? !digit : text[i] != pattern[i])
            return false;
    }
    // The subtraction cannot wrap. In a text of 19 to 24 characters the '+' of the offset falls on
    // index 13 to 18, where the pattern wants a digit or ':', so the loop has already returned
    // false. A 29-character text leaves 29 - 19 - 6 = 4 characters, such as ".250".
    const std::string fraction = text.substr(pattern.size(), text.size() - pattern.size() - 6);
    if (fraction.empty())
        return true;
    const std::size_t digits = fraction.size() - 1;
    return fraction[0] == '.' && (digits == 3 || digits == 6 || digits == 9) &&
           std::all_of(fraction.begin() + 1, fraction.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

TEST(CollectionTimestamp, NowIsUtcWithTheFixedOffset) {
    const std::string now = collection_timestamp_now();
    EXPECT_TRUE(has_timestamp_shape(now)) << now;
}

}  // namespace
}  // namespace tolvane::collectors
