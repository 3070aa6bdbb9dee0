/*
 * Checks how 32-bit draws become a session code, first with fixed draws and then by counting what
 * real draws give at each position.
 */
#include "app/session_code.hpp"

#include <gtest/gtest.h>

#include <map>

namespace tolvane::app {
namespace {

TEST(SessionCode, EachSymbolComesFromTheTopFiveBitsOfItsDraw) {
    // The top five bits are the index into the alphabet: 0x08000000 gives 1 (B), 0x07FFFFFF still
    // gives 0 (A), 0x80000000 gives 16 (S).
    EXPECT_EQ(session_code_from_draws(
                  {0x00000000, 0x08000000, 0xF8000000, 0xFFFFFFFF, 0x07FFFFFF, 0x80000000}),
              "AB99AS");
    EXPECT_EQ(SESSION_CODE_ALPHABET.size(), 32u);
}

TEST(SessionCode, DrawsSixSymbolsUniformlyAtEveryPosition) {
    // Makes the expected count 400 for each symbol at each position.
    constexpr int draws = 32 * 400;
    std::array<std::map<char, int>, SESSION_CODE_LENGTH> counts;
    for (int i = 0; i < draws; ++i) {
        const auto code = draw_session_code();
        ASSERT_EQ(code.size(), SESSION_CODE_LENGTH);
        for (std::size_t position = 0; position < code.size(); ++position) {
            ASSERT_NE(SESSION_CODE_ALPHABET.find(code[position]), std::string_view::npos) << code;
            ++counts[position][code[position]];
        }
    }
    // Chi-square over 32 symbols (31 degrees of freedom); 80 is passed by chance about once in
    // a million runs.
    const double expected = draws / 32.0;
    for (std::size_t position = 0; position < counts.size(); ++position) {
        // A symbol that was not drawn has no map entry and adds nothing to the sum below, so its
        // absence is caught here.
        EXPECT_EQ(counts[position].size(), 32u) << "position " << position;
        double chi_square = 0;
        for (const auto& [symbol, count] : counts[position]) {
            chi_square += (count - expected) * (count - expected) / expected;
        }
        EXPECT_LT(chi_square, 80.0) << "position " << position;
    }
}

}  // namespace
}  // namespace tolvane::app
