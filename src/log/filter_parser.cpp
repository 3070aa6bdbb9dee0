/*
 * Parses a filter text of comma-separated directives, optionally followed by '/' and a regular
 * expression for messages. Refused parts are collected as errors while the remaining ones still
 * take effect, so the caller always gets a usable filter. The directives are finally put in the
 * order that Filter::enabled relies on.
 */
#include "log/filter_parser.hpp"

#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>

#include "log/level.hpp"
#include "text/white_space.hpp"

namespace tolvane::log {
namespace {

using text::split;
using text::trim_white_space;

// Accepts a level alone, a target alone or target=level; a target without a level passes
// everything up to Trace.
void parse_item(std::string_view item, ParsedFilter& result) {
    const std::vector<std::string_view> parts = split(item, '=');
    if (parts.size() == 1) {
        // The level reading is tried first, so a target spelled like a level has to be written
        // with '='.
        if (const auto level = parse_level(item)) {
            result.filter.directives.push_back({std::nullopt, *level});
        } else {
            result.filter.directives.push_back({std::string(item), Level::Trace});
        }
        return;
    }
    if (parts.size() > 2) {
        result.errors.push_back(fmt::format("invalid logging spec '{}'", item));
        return;
    }
    const std::string_view level_text = trim_white_space(parts[1]);
    if (level_text.empty()) {
        result.filter.directives.push_back({std::string(parts[0]), Level::Trace});
    } else if (const auto level = parse_level(level_text)) {
        result.filter.directives.push_back({std::string(parts[0]), *level});
    } else {
        result.errors.push_back(fmt::format("invalid logging spec '{}'", level_text));
    }
}

void parse_message_filter(std::string_view pattern, ParsedFilter& result) {
    RE2::Options options;
    options.set_log_errors(false);  // the refusal is reported below, once, in our own words
    auto compiled =
        std::make_shared<const RE2>(re2::StringPiece(pattern.data(), pattern.size()), options);
    // RE2 reports a bad pattern through ok() instead of throwing; on failure message_filter stays
    // null and messages are not restricted.
    if (compiled->ok())
        result.filter.message_filter = std::move(compiled);
    else
        result.errors.push_back(fmt::format("invalid regex filter - {}", compiled->error()));
}

std::size_t name_length(const Directive& directive) {
    return directive.name ? directive.name->size() : 0;
}

}  // namespace

ParsedFilter parse_filter(std::string_view text) {
    ParsedFilter result;
    const std::vector<std::string_view> pieces = split(text, '/');
    // A second '/' makes the split ambiguous, so neither directives nor pattern are taken and the
    // default below applies.
    if (pieces.size() > 2) {
        result.errors.push_back(fmt::format("invalid logging spec '{}' (too many '/'s)", text));
    } else {
        for (std::string_view item : split(pieces[0], ',')) {
            item = trim_white_space(item);
            if (!item.empty())
                parse_item(item, result);
        }
        if (pieces.size() == 2)
            parse_message_filter(pieces[1], result);
    }
    auto& directives = result.filter.directives;
    // Also reached when the text is empty, holds just a pattern or has all its items refused.
    if (directives.empty())
        directives.push_back({std::nullopt, Level::Error});
    // Stable, so names of equal length keep their written order. As the lookup runs backwards, the
    // later one wins: "a=error,a=trace" gives Trace for "a".
    std::ranges::stable_sort(directives, {}, name_length);
    return result;
}

}  // namespace tolvane::log
