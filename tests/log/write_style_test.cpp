// Reading the style setting and resolving the automatic style.
#include "log/write_style.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvane::log {
namespace {

// No text stands for a variable that is not set, as opposed to one set to an empty value.
struct StyleTextCase {
    std::optional<std::string> text;
    WriteStyle expected;
};

class WriteStyleTextTest : public ::testing::TestWithParam<StyleTextCase> {};

TEST_P(WriteStyleTextTest, OnlyTheExactLowerCaseWordsSelectAStyle) {
    const auto& [text, expected] = GetParam();
    EXPECT_EQ(parse_write_style(text), expected);
}

// Anything but the exact words falls back to Auto, with no error. " always" shows that blanks are
// not trimmed here, unlike around the pieces of a filter.
INSTANTIATE_TEST_SUITE_P(Texts, WriteStyleTextTest,
                         ::testing::Values(StyleTextCase{"always", WriteStyle::Always},
                                           StyleTextCase{"never", WriteStyle::Never},
                                           StyleTextCase{"auto", WriteStyle::Auto},
                                           StyleTextCase{std::nullopt, WriteStyle::Auto},
                                           StyleTextCase{"", WriteStyle::Auto},
                                           StyleTextCase{"Always", WriteStyle::Auto},
                                           StyleTextCase{"NEVER", WriteStyle::Auto},
                                           StyleTextCase{" always", WriteStyle::Auto},
                                           StyleTextCase{"yes", WriteStyle::Auto}));

// A separate type from the ColourCase of the record format tests; the unnamed namespaces keep the
// two apart.
struct ColourCase {
    std::string name;
    WriteStyle style;
    ColourEnvironment environment;
    bool colour;
};

class ColourResolutionTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourResolutionTest, Resolves) {
    const ColourCase& test_case = GetParam();
    EXPECT_EQ(use_colour(test_case.style, test_case.environment), test_case.colour);
}

// The starting point for the cases that change one thing about a terminal with colour. It must
// stay above COLOUR_CASES, whose initializers copy it, because objects in one file are initialized
// in the order they are defined.
const ColourEnvironment TERMINAL{.term = "xterm-256color", .stderr_is_terminal = true};

// Takes the environment by value, so `change` works on a copy and TERMINAL stays as it is for the
// next case.
ColourEnvironment with(ColourEnvironment environment, auto change) {
    change(environment);
    return environment;
}

// Fields a case does not name keep their defaults. For the automatic style, a non-empty `no_color`
// beats `clicolor_force`, which in turn beats both a `clicolor` of "0" and the lack of a terminal.
// On a terminal, colour still needs a sign of support, such as a usable `term` or a `clicolor` of
// "1"; with nothing set there is none.
const ColourCase COLOUR_CASES[] = {
    {"AlwaysIgnoresTheEnvironment", WriteStyle::Always, {.no_color = "1"}, true},
    {"NeverIgnoresTheEnvironment", WriteStyle::Never,
     with(TERMINAL, [](auto& e) { e.clicolor_force = "1"; }), false},
    {"TerminalWithTerm", WriteStyle::Auto, TERMINAL, true},
    {"NotATerminal", WriteStyle::Auto,
     with(TERMINAL, [](auto& e) { e.stderr_is_terminal = false; }), false},
    {"NoColorWins", WriteStyle::Auto,
     with(TERMINAL,
          [](auto& e) {
              // Both are set, so the case shows which one wins and not merely that `no_color`
              // works.
              e.no_color = "1";
              e.clicolor_force = "1";
          }),
     false},
    {"EmptyNoColorIgnored", WriteStyle::Auto, with(TERMINAL, [](auto& e) { e.no_color = ""; }),
     true},
    {"ClicolorForceWithoutTerminal", WriteStyle::Auto, {.clicolor_force = "1"}, true},
    {"ClicolorForceBeatsClicolorZero",
     WriteStyle::Auto,
     {.clicolor_force = "1", .clicolor = "0"},
     true},
    {"EmptyClicolorForceIgnored", WriteStyle::Auto, {.clicolor_force = ""}, false},
    {"ClicolorZero", WriteStyle::Auto, with(TERMINAL, [](auto& e) { e.clicolor = "0"; }), false},
    {"DumbTerm", WriteStyle::Auto, with(TERMINAL, [](auto& e) { e.term = "dumb"; }), false},
    {"DumbTermWithCi", WriteStyle::Auto,
     with(TERMINAL,
          [](auto& e) {
              e.term = "dumb";
              // Being set is enough for `ci`, even when empty, and it outweighs the dumb terminal.
              // An empty `no_color` or `clicolor_force` is ignored instead.
              e.ci = "";
          }),
     true},
    {"NoTermWithClicolor", WriteStyle::Auto, {.clicolor = "1", .stderr_is_terminal = true}, true},
    {"TerminalWithNothingSet", WriteStyle::Auto, {.stderr_is_terminal = true}, false},
    {"CiWithoutTerminal", WriteStyle::Auto, {.term = "xterm", .ci = "true"}, false},
};

INSTANTIATE_TEST_SUITE_P(Environments, ColourResolutionTest, ::testing::ValuesIn(COLOUR_CASES),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tolvane::log
