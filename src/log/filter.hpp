/// The logger's filter: which records pass, by level, target prefix and message text.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/log.hpp"

namespace re2 {
class RE2;
}

namespace tolvane::log {

/// One filter directive: records of targets starting with `name` (any target when absent)
/// pass up to `level`.
struct Directive {
    std::optional<std::string> name;
    Level level = Level::Off;
};

struct Filter {
    /// Sorted by name length, shortest (or nameless) first.
    std::vector<Directive> directives;
    /// When set, only messages containing a match are written. RE2 matches in linear time without
    /// recursing on the text, so a long or hostile message cannot stall or overflow the logger.
    std::shared_ptr<const re2::RE2> message_filter;

    /// The most verbose level of any directive.
    Level max_level() const noexcept;
    /// The longest directive whose name is a prefix of `target` decides; no match drops the record.
    bool enabled(Level level, std::string_view target) const noexcept;
    /// Whether the message filter (if any) finds a match anywhere in `message`.
    bool message_passes(std::string_view message) const;
};

}  // namespace tolvane::log
