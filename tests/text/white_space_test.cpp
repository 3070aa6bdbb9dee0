/*
 * Checks the trimming and splitting helpers with tables of input and expected result. The tables
 * pin down where the helpers differ: which characters separate, and whether empty pieces are kept
 * or dropped.
 */
#include "text/white_space.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::text {
namespace {

struct TrimCase {
    std::string_view text;
    std::string_view trimmed;
};

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    // The white space here takes one, two or three bytes in UTF-8, so trimming must go by whole
    // characters. U+200B is not white space in Unicode despite its name, and stays.
    const TrimCase cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  5.1.2.42\n", "5.1.2.42"},
        {"a b", "a b"},
        {"\xC2\xA0value\xE3\x80\x80", "value"},      // no-break and ideographic space
        {"\xE2\x80\x89x\xE2\x80\xA8\xC2\x85", "x"},  // thin space, line separator, NEL
        {"\xE2\x80\x8Bzero-width\xE2\x80\x8B", "\xE2\x80\x8Bzero-width\xE2\x80\x8B"},  // not white
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},
    };
    for (const TrimCase& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
    }
}

struct SplitCase {
    std::string_view text;
    std::vector<std::string_view> pieces;
};

// A run of mixed separators counts as one: the blanks around the ideographic space (E3 80 80)
// leave just "a" and "b".
TEST(SplitWhiteSpace, DropsEmptyPiecesBetweenRuns) {
    const SplitCase cases[] = {
        {"", {}},
        {" \n\t ", {}},
        {"lo0 gif0\tutun0\n", {"lo0", "gif0", "utun0"}},
        {"  a  \xE3\x80\x80 b", {"a", "b"}},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\xA9t\xC3\xA9"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split_white_space(c.text), c.pieces) << c.text;
    }
}

// The no-break space and the carriage return do not separate here, unlike in split_white_space, so
// a field that contains them stays in one piece.
TEST(SplitBlanks, SplitsAtBlanksAndTabsOnly) {
    const SplitCase cases[] = {
        {"", {}},
        {" \t ", {}},
        {"/dev/sda1 / ext4\trw 0 0", {"/dev/sda1", "/", "ext4", "rw", "0", "0"}},
        {"  nameserver   1.1.1.1  ", {"nameserver", "1.1.1.1"}},
        {"x\xC2\xA0y\rz /mnt", {"x\xC2\xA0y\rz", "/mnt"}},  // other white space stays
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split_blanks(c.text), c.pieces) << c.text;
    }
}

// There is always one piece more than there are separators: ".a." has two and gives three pieces,
// and empty text gives one empty piece.
TEST(Split, KeepsEveryPieceBetweenSeparators) {
    const SplitCase cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a.b", {"a", "b"}},
        {"a..b", {"a", "", "b"}},
        {".a.", {"", "a", ""}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split(c.text, '.'), c.pieces) << c.text;
    }
}

// A line feed ends a line and does not open another, so "one\n" is one line and empty text is
// none, while an empty line in the middle is kept. A carriage return with no line feed after it is
// ordinary text.
TEST(SplitLines, SplitsAtLineFeedsAndDropsTheCarriageReturnBeforeOne) {
    const SplitCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\rb\n", {"a\rb"}},
    };
    for (const SplitCase& c : cases) {
        EXPECT_EQ(split_lines(c.text), c.pieces) << c.text;
    }
}

}  // namespace
}  // namespace tolvane::text
