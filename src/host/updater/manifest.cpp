/*
 * Turns the text of an update manifest into a `Manifest`, stopping at the first thing that is
 * wrong and returning a message that says what it was. `Manifest::parse` goes from the bounded
 * JSON read to the version, the two optional texts and the platforms, while the helpers check a
 * member's type before copying its text out. The caller gets no half-read manifest, since it is
 * handed over only at the end.
 */
#include "host/updater/manifest.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "json/bounded_read.hpp"

namespace tolvane::host::updater {
namespace {

using nlohmann::json;

// Checks presence and type only, so an empty string passes. `where` goes before the quoted key in
// the message: it is empty for top-level members, while a build's prefix gives `the manifest lacks
// platform "x" member "url"`.
std::expected<std::string, std::string> required_text(const json& object, const char* key,
                                                      std::string_view where) {
    const auto found = object.find(key);
    if (found == object.end())
        return std::unexpected(fmt::format("the manifest lacks {}\"{}\"", where, key));
    if (!found->is_string())
        return std::unexpected(fmt::format("the manifest's {}\"{}\" is not a text", where, key));
    return found->get<std::string>();
}

std::expected<std::optional<std::string>, std::string> optional_text(const json& object,
                                                                     const char* key) {
    const auto found = object.find(key);
    // A JSON null counts as absent, but an empty string is kept as a text that is present.
    if (found == object.end() || found->is_null())
        return std::optional<std::string>();
    if (!found->is_string())
        return std::unexpected(fmt::format("the manifest's \"{}\" is not a text", key));
    return std::optional<std::string>(found->get<std::string>());
}

std::expected<PlatformBuild, std::string> read_build(const std::string& target, const json& entry) {
    const std::string where = fmt::format("platform \"{}\" member ", target);
    // Without this check an entry that is a string or a number would be reported as lacking its
    // "url", because `find` gives `end()` on anything but an object.
    if (!entry.is_object())
        return std::unexpected(
            fmt::format("the manifest's platform \"{}\" is not an object", target));
    auto url = required_text(entry, "url", where);
    if (!url)
        return std::unexpected(url.error());
    auto signature = required_text(entry, "signature", where);
    if (!signature)
        return std::unexpected(signature.error());
    return PlatformBuild{std::move(*url), std::move(*signature)};
}

}  // namespace

std::expected<Manifest, std::string> Manifest::parse(std::string_view text) {
    const auto read = tolvane::json::read_bounded(text);
    if (!read)
        return std::unexpected(fmt::format("the manifest is not valid JSON: {}", read.error()));
    const json& document = *read;
    if (!document.is_object())
        return std::unexpected("the manifest is not a JSON object");

    Manifest manifest;
    const auto version_text = required_text(document, "version", "");
    if (!version_text)
        return std::unexpected(version_text.error());
    auto version = config::SemanticVersion::parse(*version_text);
    if (!version)
        return std::unexpected(
            fmt::format("the manifest's version \"{}\" is not a semantic "
                        "version: {}",
                        *version_text, version.error()));
    manifest.version = std::move(*version);

    auto notes = optional_text(document, "notes");
    if (!notes)
        return std::unexpected(notes.error());
    manifest.notes = std::move(*notes);
    auto pub_date = optional_text(document, "pub_date");
    if (!pub_date)
        return std::unexpected(pub_date.error());
    manifest.pub_date = std::move(*pub_date);

    const auto platforms = document.find("platforms");
    if (platforms == document.end() || !platforms->is_object())
        return std::unexpected("the manifest lacks a \"platforms\" object");
    // One malformed build refuses the whole manifest, whichever target it is for. An empty object
    // passes and leaves the map empty.
    for (const auto& [target, entry] : platforms->items()) {
        auto build = read_build(target, entry);
        if (!build)
            return std::unexpected(build.error());
        manifest.platforms.emplace(target, std::move(*build));
    }
    return manifest;
}

}  // namespace tolvane::host::updater
