/// The release a signature names in its trusted comment, so a signed build cannot be offered as
/// another version or for another target than the one it was signed for.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "config/semantic_version.hpp"

namespace tolvane::host::updater {

/// Checks that the trusted comment, blank-separated "name:value" fields such as
/// "timestamp:1765000000 version:1.2.3 target:darwin-universal", names exactly `version` and
/// `target`, each once. Other fields are allowed.
std::expected<void, std::string> check_release_comment(std::string_view trusted_comment,
                                                       const config::SemanticVersion& version,
                                                       std::string_view target);

}  // namespace tolvane::host::updater
