/*
 * Compares the version and target named in a signature's trusted comment with the release being
 * offered. `check_release_comment` looks each one up through `field` and reports the first that is
 * absent, repeated or different. It compares text only, so the comment must already have been
 * verified, as `FileSignature::read` does.
 */
#include "host/updater/release_comment.hpp"

#include <fmt/format.h>

#include <optional>

#include "text/white_space.hpp"

namespace tolvane::host::updater {
namespace {

/// The value of the one field called `name`, or why there is none.
std::expected<std::string_view, std::string> field(std::string_view comment,
                                                   std::string_view name) {
    std::optional<std::string_view> value;
    // The loop runs on after a match, because a second field of that name is an error even when
    // its value is the same.
    for (const auto piece : text::split_blanks(comment)) {
        const auto colon = piece.find(':');
        if (colon == std::string_view::npos || piece.substr(0, colon) != name)
            continue;
        if (value)
            return std::unexpected(
                fmt::format("the signature's trusted comment names more than one {}", name));
        // Only the first colon separates, so later ones belong to the value. "version:" counts as
        // present with an empty value.
        value = piece.substr(colon + 1);
    }
    if (!value)
        return std::unexpected(fmt::format("the signature's trusted comment names no {}", name));
    return *value;
}

}  // namespace

std::expected<void, std::string> check_release_comment(std::string_view trusted_comment,
                                                       const config::SemanticVersion& version,
                                                       std::string_view target) {
    const auto signed_version = field(trusted_comment, "version");
    if (!signed_version)
        return std::unexpected(signed_version.error());
    // Exact text, build metadata included: that part does not count in version order.
    if (*signed_version != version.to_string())
        return std::unexpected(fmt::format("the signed build is version {}, not the offered {}",
                                           *signed_version, version.to_string()));
    const auto signed_target = field(trusted_comment, "target");
    if (!signed_target)
        return std::unexpected(signed_target.error());
    // Byte for byte, so a difference in case is a mismatch.
    if (*signed_target != target)
        return std::unexpected(
            fmt::format("the signed build is for the target {}, not {}", *signed_target, target));
    return {};
}

}  // namespace tolvane::host::updater
