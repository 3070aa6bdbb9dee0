/*
 * Checks the lossy conversion and the validity test against one table of byte sequences. The bytes
 * EF BF BD in the expected text are U+FFFD, the replacement character.
 */
#include "text/utf8.hpp"

#include <gtest/gtest.h>

namespace tolvane::text {
namespace {

struct Case {
    std::string_view input;
    std::string_view lossy;
};

class Utf8Test : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8Test, ReplacesEachMaximalSubpart) {
    const Case& c = GetParam();
    EXPECT_EQ(utf8_lossy(c.input), c.lossy);
    // Input is valid exactly when the conversion changes nothing, so the table needs no separate
    // column for validity.
    EXPECT_EQ(is_valid_utf8(c.input), c.input == c.lossy);
}

// Some literals are split because a hex escape takes every hex digit after it: "\xFFb" would be
// one escape. F0 9F 98 is a good start of a character and gives one replacement, while F4 90 80 80
// lies above U+10FFFF and gives four.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    ::testing::Values(Case{"", ""}, Case{"plain ascii", "plain ascii"},
                      Case{"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80",
                           "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x98\x80"},
                      Case{"a\xFF"
                           "b",
                           "a\xEF\xBF\xBD"
                           "b"},
                      // A truncated sequence is one replacement, not one per byte.
                      Case{"\xE2\x82", "\xEF\xBF\xBD"},
                      Case{"\xF0\x9F\x98"
                           "x",
                           "\xEF\xBF\xBD"
                           "x"},
                      // Overlong forms and surrogates are refused byte by byte.
                      Case{"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Case{"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
                      Case{"\x80", "\xEF\xBF\xBD"}));

}  // namespace
}  // namespace tolvane::text
