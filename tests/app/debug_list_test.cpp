// The debug form of text lists in log lines: every control character shows as an escape, so a
// log line never carries raw terminal controls.
#include "app/debug_list.hpp"

#include <gtest/gtest.h>

namespace tolvane::testing {
namespace {

TEST(DebugListTest, QuotesEachTextAndEscapesWhatIsNotPrintable) {
    const struct {
        std::vector<std::string> texts;
        std::string shown;
    } cases[] = {
        {{}, "[]"},
        {{""}, R"([""])"},
        {{"a", "two words"}, R"(["a", "two words"])"},
        {{"say \"hi\"", "C:\\dir"}, R"(["say \"hi\"", "C:\\dir"])"},
        {{"tab\there", "two\nlines", "cr\r"}, R"(["tab\there", "two\nlines", "cr\r"])"},
        {{std::string("nul\0", 4)}, R"(["nul\0"])"},
        {{"\x1b[31mred", "bell\a", "\x1f"}, R"(["\u{1b}[31mred", "bell\u{7}", "\u{1f}"])"},
        {{"del\x7f"}, R"(["del\u{7f}"])"},
        {{"c1 \xc2\x85 \xc2\x9f"}, R"(["c1 \u{85} \u{9f}"])"},
        {{"caf\xc3\xa9 \xc2\xa0 \xef\xbf\xbd it's"},
         "[\"caf\xc3\xa9 \xc2\xa0 \xef\xbf\xbd it's\"]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(app::debug_list(c.texts), c.shown) << c.shown;
}

}  // namespace
}  // namespace tolvane::testing
