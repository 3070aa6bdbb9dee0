// The privileged command line: the AppleScript string osascript runs, read back as AppleScript
// and then as a POSIX shell line, gives exactly the original words. Input: the words, each
// ended by a NUL (a word cannot hold one: the program receives C strings).
#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "app/commands.hpp"
#include "fuzz/fuzz_support.hpp"

using namespace tolvane;

namespace {

constexpr std::string_view SCRIPT_START = "do shell script \"";
constexpr std::string_view SCRIPT_END = "\" with administrator privileges";

/// The text of an AppleScript string literal's body; nothing when an unescaped quote ends it early.
std::optional<std::string> applescript_string(std::string_view body) {
    std::string text;
    for (std::size_t at = 0; at < body.size(); ++at) {
        if (body[at] == '"')
            return std::nullopt;
        if (body[at] == '\\') {
            if (++at == body.size())
                return std::nullopt;
        }
        text += body[at];
    }
    return text;
}

/// Words the shell reads as its own syntax when they stand unquoted where a command name goes.
constexpr std::array<std::string_view, 17> RESERVED_WORDS = {
    "case",     "coproc", "do", "done",   "elif", "else", "esac",  "fi",   "for",
    "function", "if",     "in", "select", "then", "time", "until", "while"};

/// The words the shell makes of `line`, for lines of plain characters, blanks, backslash escapes
/// and single quotes; nothing when the line holds anything the shell would expand or act on.
std::optional<std::vector<std::string>> shell_words(std::string_view line) {
    constexpr std::string_view PLAIN = "_@%+:,./-";
    std::vector<std::string> words;
    std::optional<std::string> word;
    bool quoted = false;
    const auto end_word = [&] {
        if (!word)
            return true;
        if (words.empty() && !quoted &&
            std::ranges::find(RESERVED_WORDS, *word) != RESERVED_WORDS.end())
            return false;
        words.push_back(std::move(*word));
        word.reset();
        quoted = false;
        return true;
    };
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == ' ') {
            if (!end_word())
                return std::nullopt;
        } else if (c == '\'') {
            const auto end = line.find('\'', at + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            word = word.value_or("").append(line.substr(at + 1, end - at - 1));
            quoted = true;
            at = end;
        } else if (c == '\\' && at + 1 < line.size()) {
            word = word.value_or("") + line[++at];
            quoted = true;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || PLAIN.contains(c)) {
            word = word.value_or("") + c;
        } else {
            return std::nullopt;
        }
    }
    if (!end_word())
        return std::nullopt;
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto input = fuzz::as_text(data, size);
    if (!input.ends_with('\0'))
        return 0;
    input.remove_suffix(1);
    std::vector<std::string> words;
    for (const auto word : fuzz::pieces(input, '\0'))
        words.emplace_back(word);
    const std::vector<std::string> args(words.begin() + 1, words.end());

    const std::string script = app::privileged_script(words.front(), args);
    fuzz::require(script.starts_with(SCRIPT_START) && script.ends_with(SCRIPT_END),
                  "the script is one do shell script command");
    const auto line = applescript_string(std::string_view(script).substr(
        SCRIPT_START.size(), script.size() - SCRIPT_START.size() - SCRIPT_END.size()));
    fuzz::require(line.has_value(), "the command line is one AppleScript string");
    fuzz::require(shell_words(*line) == words, "the shell splits the line into the words");
    return 0;
}
