/*
 * Assembles the built-in settings into one ApplicationContext. generated_context checks the update
 * endpoint, fills the AppConfig, stores the updater settings as JSON among the plugins and parses
 * the version for the package data; AppConfig::updater reads those settings back from the same
 * JSON. The context holds only a pointer to the asset table, so the table must outlive it.
 */
#include "config/app_config.hpp"

#include <stdexcept>

#include "config/build_settings.hpp"
#include "config/default_window_icon.hpp"

namespace tolvane::config {
namespace {

// Raises the parser's message as std::invalid_argument, so a context is never returned with a
// version that failed to parse.
SemanticVersion parse_version_or_throw(std::string_view text) {
    auto version = SemanticVersion::parse(text);
    if (!version)
        throw std::invalid_argument(version.error());
    return *version;
}

void require_https_url(std::string_view url) {
    if (!url.starts_with("https://") || url.size() == 8) {
        throw std::invalid_argument("the update endpoint must be an https URL: " +
                                    std::string(url));
    }
}

}  // namespace

nlohmann::ordered_json UpdaterSettings::to_json() const {
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // keys in the output.
    nlohmann::ordered_json json;
    json["endpoints"] = endpoints;
    json["pubkey"] = pubkey;
    return json;
}

UpdaterSettings AppConfig::updater() const {
    // at() throws when "updater" or one of its two keys is absent, so this works only on a config
    // whose plugins have been filled.
    const auto& json = plugins.at("updater");
    return {json.at("endpoints").get<std::vector<std::string>>(),
            json.at("pubkey").get<std::string>()};
}

ApplicationContext generated_context(const assets::EmbeddedAssetTable& assets) {
    // One text feeds both the config's version string and the parsed package version, which keeps
    // the two in step.
    constexpr std::string_view version = "0.0.10";
    require_https_url(UPDATE_ENDPOINT);

    AppConfig config;
    config.product_name = PRODUCT_NAME;
    config.version = version;
    config.identifier = APP_IDENTIFIER;
    config.dev_url = "http://localhost:1420";
    config.frontend_dist = "../dist";
    config.windows.push_back({
        .label = "main",
        .url = "index.html",
        .title = std::string(PRODUCT_NAME),
        .width = 1024,
        .height = 768,
        .min_width = 800,
        .min_height = 600,
    });
    config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    const UpdaterSettings updater{{std::string(UPDATE_ENDPOINT)}, std::string(UPDATER_PUBKEY)};
    config.plugins["updater"] = updater.to_json();

    PackageInfo package{
        .name = std::string(PRODUCT_NAME),
        .version = parse_version_or_throw(version),
        .authors = "you",
        .description = "A diagnostic report of this machine for IT support",
        .package_name = "tolvane-diagnostic",
    };

    // The icon's pixel data has to match the stated size: 32 x 32 pixels of 4 bytes make 4096
    // bytes.
    return ApplicationContext{
        .config = std::move(config),
        .assets = &assets,
        .default_window_icon = {32, 32, DEFAULT_WINDOW_ICON_RGBA},
        .package_info = std::move(package),
        .grant = {},
    };
}

ApplicationContext generated_context_entry(const assets::EmbeddedAssetTable& assets) {
    return generated_context(assets);
}

}  // namespace tolvane::config
