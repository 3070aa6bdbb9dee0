// The log filter text, and the filter applied to a record. Input: the filter text, a line feed,
// the record's target, a line feed, the record's message.
#include <algorithm>

#include "fuzz/fuzz_support.hpp"
#include "log/filter_parser.hpp"

using namespace tolvane;

namespace {

// Ordered from least to most verbose; the loop below walks it backwards, so a new level belongs at
// its rank.
constexpr log::Level LEVELS[] = {log::Level::Error, log::Level::Warn, log::Level::Info,
                                 log::Level::Debug, log::Level::Trace};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto [filter_text, record] = fuzz::cut(fuzz::as_text(data, size), '\n');
    const auto [target, message] = fuzz::cut(record, '\n');
    const log::ParsedFilter parsed = log::parse_filter(filter_text);
    const log::Filter& filter = parsed.filter;
    fuzz::require(!filter.directives.empty(), "a parsed filter has a directive");
    // A directive without a name counts as length 0 and so comes first; names of equal length may
    // stand in either order.
    fuzz::require(
        std::ranges::is_sorted(filter.directives, {},
                               [](const log::Directive& d) { return d.name ? d.name->size() : 0; }),
        "directives are sorted by name length");
    // Nothing in LEVELS is more verbose than Trace, so the first round has no earlier answer to
    // honour.
    bool more_verbose_enabled = false;
    for (auto level = std::rbegin(LEVELS); level != std::rend(LEVELS); ++level) {
        const bool on = filter.enabled(*level, target);
        // Going from Trace towards Error, an "on" must not be followed by an "off": Debug on and
        // Info off fails here.
        fuzz::require(!more_verbose_enabled || on,
                      "a target enabled at a level is enabled at every less verbose one");
        fuzz::require(!on || *level <= filter.max_level(), "no record passes above max_level");
        more_verbose_enabled = on;
    }
    const bool passes = filter.message_passes(message);
    // With a message filter set, either answer is accepted.
    fuzz::require(filter.message_filter || passes, "without a message filter every message passes");
    return 0;
}
