/// The update manifest the endpoint serves: the offered version and a build per target.
#pragma once

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "config/semantic_version.hpp"

namespace tolvane::host::updater {

struct PlatformBuild {
    std::string url;        ///< where the signed archive is
    std::string signature;  ///< Base64 of the archive's minisign signature file
};

/// {"version": "1.2.3", "notes": "...", "pub_date": "...",
///  "platforms": {"<target>": {"url": "...", "signature": "..."}}}
struct Manifest {
    config::SemanticVersion version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::map<std::string, PlatformBuild, std::less<>> platforms;

    /// Reads the manifest; a missing or mistyped required member is an error, other members
    /// are ignored.
    static std::expected<Manifest, std::string> parse(std::string_view text);
};

}  // namespace tolvane::host::updater
