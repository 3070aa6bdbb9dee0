/*
 * Parses, prints and orders semantic versions. parse cuts the text from the right: build metadata
 * after the first '+', then the pre-release after the first '-' that remains, and what is left
 * must be three numbers separated by dots. Comparison looks at the numbers and turns to
 * compare_pre_release only when all three are equal. Build metadata never counts, so two versions
 * can compare equal and still print differently.
 */
#include "config/semantic_version.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "text/parse_number.hpp"
#include "text/white_space.hpp"

namespace tolvane::config {
namespace {

bool is_numeric(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
               c == '-';
    });
}

std::expected<std::uint64_t, std::string> parse_version_number(std::string_view s,
                                                               std::string_view text) {
    // A lone "0" is a valid number, so only longer texts are refused for a leading zero: "0"
    // passes and "01" fails.
    const bool leading_zero = s.size() > 1 && s[0] == '0';
    const auto value = text::parse_number<std::uint64_t>(s);
    if (!value || leading_zero)
        return std::unexpected(fmt::format("invalid version number '{}' in '{}'", s, text));
    return *value;
}

std::strong_ordering compare_pre_release(std::string_view a, std::string_view b) {
    // The sizes are swapped on purpose, so that the empty side comes out greater: "" against
    // "beta" is 4 <=> 0, which puts 1.0.0 above 1.0.0-beta. Two empty sides are equal.
    if (a.empty() || b.empty())
        return b.size() <=> a.size();  // no pre-release ranks higher
    const auto left = text::split(a, '.');
    const auto right = text::split(b, '.');
    for (std::size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
        const bool left_numeric = is_numeric(left[i]);
        const bool right_numeric = is_numeric(right[i]);
        std::strong_ordering order = std::strong_ordering::equal;
        if (left_numeric && right_numeric) {
            // Compared as digits, not converted, so no length can overflow: more digits means a
            // larger number, and equal lengths compare as text. "9" against "10" is 1 <=> 2, less,
            // where plain text order would say greater. This relies on parse refusing leading
            // zeros.
            order = left[i].size() != right[i].size() ? left[i].size() <=> right[i].size()
                                                      : left[i].compare(right[i]) <=> 0;
        } else if (left_numeric != right_numeric) {
            // A numeric identifier ranks below any other kind, so "1" comes before "alpha".
            order = left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
        } else {
            order = left[i].compare(right[i]) <=> 0;
        }
        if (order != 0)
            return order;
    }
    // All shared identifiers are equal here, so the longer list ranks higher: "alpha" is below
    // "alpha.1".
    return left.size() <=> right.size();
}

}  // namespace

std::expected<SemanticVersion, std::string> SemanticVersion::parse(std::string_view text) {
    SemanticVersion version;
    std::string_view rest = text;
    // Build metadata must go first because it may contain '-': in "1.2.3+a-b", looking for the
    // dash first would take "b" for a pre-release.
    if (const auto plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = rest.substr(plus + 1);
        rest = rest.substr(0, plus);
        for (auto part : text::split(version.build, '.')) {
            if (!is_identifier(part))
                return std::unexpected(fmt::format("invalid build metadata in '{}'", text));
        }
    }
    if (const auto dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre_release = rest.substr(dash + 1);
        rest = rest.substr(0, dash);
        for (auto part : text::split(version.pre_release, '.')) {
            // "rc.0" passes and "rc.01" does not; build metadata above has no such rule, so "+01"
            // is accepted.
            if (!is_identifier(part) || (is_numeric(part) && part.size() > 1 && part[0] == '0')) {
                return std::unexpected(fmt::format("invalid pre-release in '{}'", text));
            }
        }
    }
    const auto numbers = text::split(rest, '.');
    if (numbers.size() != 3) {
        return std::unexpected(
            fmt::format("'{}' is not a semantic version (major.minor.patch)", text));
    }
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        auto number = parse_version_number(numbers[i], text);
        if (!number)
            return std::unexpected(number.error());
        *fields[i] = *number;
    }
    return version;
}

std::string SemanticVersion::to_string() const {
    std::string text = fmt::format("{}.{}.{}", major, minor, patch);
    if (!pre_release.empty())
        text += "-" + pre_release;
    if (!build.empty())
        text += "+" + build;
    return text;
}

std::strong_ordering SemanticVersion::operator<=>(const SemanticVersion& other) const {
    if (auto order = major <=> other.major; order != 0)
        return order;
    if (auto order = minor <=> other.minor; order != 0)
        return order;
    if (auto order = patch <=> other.patch; order != 0)
        return order;
    return compare_pre_release(pre_release, other.pre_release);
}

}  // namespace tolvane::config
