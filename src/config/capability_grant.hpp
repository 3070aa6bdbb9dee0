/// Which host module commands the page of a window may call, and which URLs the opener may open.
#pragma once

#include <span>
#include <string_view>

namespace tolvane::config {

/// One resolved permission: a host command ("plugin:<module>|<command>") and a window pattern.
struct GrantEntry {
    std::string_view command;
    std::string_view window_pattern;
};

/// The main window's grant: the host's core default sets and the URL opener's default set.
class CapabilityGrant {
  public:
    /// Whether the page of the window labelled `window_label` may call `command`.
    bool allows(std::string_view command, std::string_view window_label) const;

    std::span<const GrantEntry> entries() const;

    /// The opener's URL scope: "mailto:*", "tel:*", "http://*", "https://*".
    bool url_in_opener_scope(std::string_view url) const;
};

}  // namespace tolvane::config
