/*
 * Checks which texts the bounded JSON reader takes and which it refuses, and for what reason. The
 * tables compare only a part of each message, so the rest of the wording may change.
 * unsafe_text_reason is also tested alone: it returns a reason for a refusal and nothing for
 * acceptance, so its truth value runs opposite to that of read_bounded.
 */
#include "json/bounded_read.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tolvane::json {
namespace {

// nested(2) is "[[]]", so the argument is the exact depth reached.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

TEST(ReadBounded, ReadsOneValueSurroundedByWhiteSpace) {
    const auto value = read_bounded(" \t\r\n{\"a\":[1,\"x]\\\"[\"]}\n");
    ASSERT_TRUE(value) << value.error();
    EXPECT_EQ((*value)["a"][1], "x]\"[");
}

// The text is a std::string because some cases contain a NUL byte, where a C string would end.
struct RefusedCase {
    const char* name;
    std::string text;
    const char* reason_part;
};

TEST(ReadBounded, RefusesWhatTheReaderWouldMisreadOrCouldNotBear) {
    using namespace std::string_literals;
    // The object in the first case is 17 bytes long, so the NUL after it is at offset 17. The 300
    // open braces are never closed, yet the reason has to be their depth and not the syntax. In
    // the last case the number overflows before the broken "tru" is reached, and the overflow must
    // be what is reported.
    const RefusedCase cases[] = {
        {"NUL after the value", "{\"type\":\"status\"}\0garbage"s, "NUL byte at offset 17"},
        {"NUL alone", "\0"s, "NUL byte"},
        {"too deep", nested(MAX_NESTING + 1), "nested deeper than 256"},
        {"100k levels", nested(100'000), "nested deeper"},
        {"deep objects", std::string(300, '{'), "nested deeper"},
        {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark"},
        {"two values", "{} {}", "parse error"},
        {"lone surrogate", R"({"id":1,"cmd":"\ud800"})", "surrogate"},
        {"empty", "", "parse error"},
        {"number beyond double", "[1e999]", "number overflow"},
        {"overflow before a syntax error", R"({"a": 2.5e612 tru)", "number overflow"},
    };
    for (const auto& c : cases) {
        const auto value = read_bounded(c.text);
        ASSERT_FALSE(value) << c.name;
        EXPECT_NE(value.error().find(c.reason_part), std::string::npos)
            << c.name << ": " << value.error();
    }
}

TEST(ReadBounded, CountsOnlyBracketsOutsideStrings) {
    EXPECT_TRUE(read_bounded(nested(MAX_NESTING)));
    // The string ends in an escaped backslash, so the quote after it closes the string. Taking
    // that quote as escaped would misjudge where the string ends.
    const std::string in_string = "[\"" + std::string(1000, '[') + "\\\\\"]";
    EXPECT_TRUE(read_bounded(in_string));
    // Here the quote is escaped and the string goes on, so the 300 brackets after it do not count
    // as nesting.
    EXPECT_FALSE(unsafe_text_reason("\"\\\"" + std::string(300, '[') + "\""));
    // The second argument sets the limit: depth 4 is refused at 3 although it is far below
    // MAX_NESTING.
    EXPECT_TRUE(unsafe_text_reason(nested(4), 3));
}

TEST(UnsafeTextReason, NamesWhatEveryReaderOfOutsideJsonRefuses) {
    using namespace std::string_literals;
    const RefusedCase cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF{}", "byte-order mark"},
        {"NUL", "[]\0"s, "NUL byte at offset 2"},
        {"too deep", nested(4), "nested deeper than 3"},
    };
    for (const auto& c : cases) {
        const auto reason = unsafe_text_reason(c.text, 3);
        ASSERT_TRUE(reason) << c.name;
        EXPECT_NE(reason->find(c.reason_part), std::string::npos) << c.name << ": " << *reason;
    }
    // The byte-order mark is refused only at the start of the text; the same three bytes inside a
    // string are ordinary content.
    EXPECT_FALSE(unsafe_text_reason(" {\"a\":\"\xEF\xBB\xBF\"}", 3));
}

}  // namespace
}  // namespace tolvane::json
