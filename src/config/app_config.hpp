/// The configuration compiled into the program: identity, the window, updater settings, icons.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "assets/embedded_asset_table.hpp"
#include "config/capability_grant.hpp"
#include "config/semantic_version.hpp"

namespace tolvane::config {

inline constexpr std::string_view PRODUCT_NAME = "Tolvane Diagnostic";

struct WindowSettings {
    std::string label;
    std::string url;  // relative to the app-local origin
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    // No maximum size and no position: the window manager places the window.
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;
    std::string pubkey;

    /// {"endpoints": [...], "pubkey": "..."}, keys in that order.
    nlohmann::ordered_json to_json() const;
};

struct AppConfig {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::string dev_url;        // only for serving the page live during development
    std::string frontend_dist;  // relative to the native sources
    std::vector<WindowSettings> windows;
    std::optional<std::string> content_security_policy;
    std::vector<std::string> bundle_icons;
    nlohmann::ordered_json plugins;  // plugin name -> settings; only "updater"

    UpdaterSettings updater() const;
};

struct PackageInfo {
    std::string name;
    SemanticVersion version;
    std::string authors;
    std::string description;
    std::string package_name;
};

/// An RGBA image with 8 bits per channel, in the program's constant data.
struct WindowIcon {
    int width = 0;
    int height = 0;
    std::span<const unsigned char> rgba;
};

/// Everything the desktop host takes from the program; built once, then read-only.
struct ApplicationContext {
    AppConfig config;
    const assets::EmbeddedAssetTable* assets = nullptr;
    WindowIcon default_window_icon;
    PackageInfo package_info;
    CapabilityGrant grant;
};

/// Builds the context from the built-in values; throws only on a broken built-in value.
ApplicationContext generated_context(const assets::EmbeddedAssetTable& assets);

/// The configuration thread's entry: forwards to generated_context.
ApplicationContext generated_context_entry(const assets::EmbeddedAssetTable& assets);

}  // namespace tolvane::config
