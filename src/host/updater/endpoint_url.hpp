/// A parsed absolute URL, as the updater's endpoint list holds it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

struct Url {
    std::string text;    ///< the normalised URL
    std::string scheme;  ///< lower case

    /// Parses an absolute URL (scheme, host, path); the error is the parser's text.
    static std::expected<Url, std::string> parse(std::string_view text);
};

}  // namespace tolvane::host::updater
