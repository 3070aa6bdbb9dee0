/*
 * Pins the exact bytes of the JSON writer, from single numbers and strings up to whole nlohmann
 * values. The append functions add to a string, so f64_text and string_text give each case an
 * empty one. Tables cover the points where the number format changes, and random doubles check
 * that no precision is lost. The later tests pass documents to write, with both sorted and
 * insertion-ordered objects.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace tolvane::json {
namespace {

std::string f64_text(double value) {
    std::string out;
    append_f64(out, value);
    return out;
}

std::string string_text(std::string_view value) {
    std::string out;
    append_string(out, value);
    return out;
}

struct NumberCase {
    double value;
    const char* text;
};

TEST(AppendF64, WritesShortestDigitsInPlainOrScientificForm) {
    constexpr double INF = std::numeric_limits<double>::infinity();
    // Magnitudes from 1e-5 up to but not including 1e16 are plain, and others are scientific. The
    // cases sit on both sides of each limit: 1e-5 is plain and 9.999999999999999e-6 is not, while
    // 9999999999999998.0 is plain and 1e16 is not. Zero is plain too and keeps its sign. 5e-324
    // and 1.7976931348623157e308 are the smallest and largest positive finite doubles.
    const NumberCase cases[] = {
        {5.0, "5.0"},
        {931.32, "931.32"},
        {0.1, "0.1"},
        {-0.5, "-0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {1e-5, "0.00001"},
        {1.25e-5, "0.0000125"},
        {9.999999999999999e-6, "9.999999999999999e-6"},
        {1e-7, "1e-7"},
        {123456789012345.0, "123456789012345.0"},
        {9.999999999999998e15, "9999999999999998.0"},
        {1e16, "1e+16"},
        {2.5e16, "2.5e+16"},
        {-1e21, "-1e+21"},
        {1.5e300, "1.5e+300"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {INF, "null"},
        {-INF, "null"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(f64_text(value), text) << "value " << value;
    }
}

// Any finite double must read back bit for bit from what we write.
TEST(AppendF64, RoundTripsRandomBitPatterns) {
    // The fixed seed gives the same values on every run, so a failure can be repeated.
    std::mt19937_64 random(20261217);
    for (int i = 0; i < 200000; ++i) {
        // Random bits spread the values over all exponents, which a uniform range of numbers would
        // not. About one pattern in 2048 is an infinity or NaN and is skipped, since those are
        // written as null.
        const auto value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) {
            continue;
        }
        const auto text = f64_text(value);
        double read_back = 0.0;
        const auto result = std::from_chars(text.data(), text.data() + text.size(), read_back);
        // from_chars stops at the first character it cannot use, so the end pointer shows whether
        // the whole text was a number.
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        // Comparing bits catches a lost minus sign on zero, which == would miss because 0.0 equals
        // -0.0.
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read_back), std::bit_cast<std::uint64_t>(value))
            << text;
        const double magnitude = std::abs(value);
        // The same limits as in the table above. Zero needs its own test because it lies below
        // 1e-5 and is still plain.
        const bool plain = magnitude == 0.0 || (magnitude >= 1e-5 && magnitude < 1e16);
        ASSERT_EQ(text.find('e') == std::string::npos, plain) << text;
        if (plain) {
            // A plain number needs a point with a digit after it, "5.0" and not "5" or "5.", so
            // that it is not taken for an integer.
            ASSERT_NE(text.find('.'), std::string::npos) << text;
            ASSERT_NE(text.back(), '.') << text;
        }
    }
}

TEST(AppendInteger, WritesDecimal) {
    std::string out;
    append_u64(out, 0);
    out += ' ';
    append_u64(out, std::numeric_limits<std::uint64_t>::max());
    out += ' ';
    append_i64(out, -67);
    out += ' ';
    // The magnitude of the smallest int64 does not fit in an int64, so a writer that simply
    // negated the value would overflow here.
    append_i64(out, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(out, "0 18446744073709551615 -67 -9223372036854775808");
}

// string_view carries its length, so with the sv suffix the input can hold a NUL in its middle.
struct EscapeCase {
    std::string_view input;
    std::string_view text;
};

TEST(AppendString, EscapesOnlyQuotesBackslashesAndControlCharacters) {
    using namespace std::string_view_literals;
    const EscapeCase cases[] = {
        {"plain", R"("plain")"},           {"", R"("")"},
        {"say \"hi\"", R"("say \"hi\"")"}, {R"(C:\path)", R"("C:\\path")"},
        {"\b\t\n\f\r", R"("\b\t\n\f\r")"}, {"\x01\x1f", R"("\u0001\u001f")"},
        {"a\0b"sv, R"("a\u0000b")"},       {"\x0b\x1b", R"("\u000b\u001b")"},
        {"/ stays", R"("/ stays")"},       {"\x7f", "\"\x7f\""},
        {"Mäx 日本", "\"Mäx 日本\""},      {"bad \xff\xfe utf-8", "\"bad \xff\xfe utf-8\""},
    };
    for (const auto& [input, text] : cases) {
        EXPECT_EQ(string_text(input), text);
    }
}

TEST(Write, SortedObjectsComeOutInByteOrderOfKeys) {
    nlohmann::json value = nlohmann::json::object();
    value["b"] = 1;
    value["a"] = 2;
    // These bytes are "é". Compared as unsigned bytes, 0xc3 sorts after the ASCII letters, and "Z"
    // (0x5a) sorts before "a" (0x61).
    value["\xc3\xa9"] = 3;
    value["Z"] = 4;
    EXPECT_EQ(write(value), "{\"Z\":4,\"a\":2,\"b\":1,\"\xc3\xa9\":3}");
}

TEST(Write, OrderedObjectsKeepInsertionOrder) {
    nlohmann::ordered_json value = nlohmann::ordered_json::object();
    value["b"] = 1;
    value["a"] = nlohmann::ordered_json::object();
    // "z" goes in before "y" so that sorting in the nested object would show as well.
    value["a"]["z"] = true;
    value["a"]["y"] = false;
    EXPECT_EQ(write(value), R"({"b":1,"a":{"z":true,"y":false}})");
}

TEST(Write, WritesEveryKindOfValueCompactly) {
    // The empty arrays and objects at several depths test the commas and brackets around them.
    // 18446744073709551615 fits only an unsigned 64-bit integer, and 1.0 has to stay a
    // floating-point number.
    const auto value = nlohmann::json::parse(R"({
        "nested": [[1, [2, []]], {}, [], [{"k": null}]],
        "scalars": [null, true, false, -3, 18446744073709551615, 1.0, 1e16, 1e-7, "x\ty"]
    })");
    EXPECT_EQ(write(value),
              R"({"nested":[[1,[2,[]]],{},[],[{"k":null}]],)"
              R"("scalars":[null,true,false,-3,18446744073709551615,1.0,1e+16,1e-7,"x\ty"]})");
}

TEST(Write, NonFiniteFloatsBecomeNull) {
    // The braces make a two-element array; nlohmann would build an object only if each element
    // were a pair starting with a string.
    nlohmann::json value = {std::numeric_limits<double>::quiet_NaN(),
                            -std::numeric_limits<double>::infinity()};
    EXPECT_EQ(write(value), "[null,null]");
}

TEST(Write, InvalidUtf8IsWrittenAsItsBytes) {
    nlohmann::json value = nlohmann::json::object();
    value["k\xff"] = "v\xc3";
    std::string text;
    // nlohmann's own dump() throws on invalid UTF-8 by default, so not throwing is part of what is
    // checked.
    ASSERT_NO_THROW(text = write(value));
    EXPECT_EQ(text, "{\"k\xff\":\"v\xc3\"}");
}

TEST(Write, TopLevelScalars) {
    // A default-constructed nlohmann value is null.
    EXPECT_EQ(write(nlohmann::json()), "null");
    EXPECT_EQ(write(nlohmann::json("a\"b")), R"("a\"b")");
    EXPECT_EQ(write(nlohmann::ordered_json(0.5)), "0.5");
}

}  // namespace
}  // namespace tolvane::json
