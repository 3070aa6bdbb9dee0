/*
 * Copies the updater's settings out of the configuration at set-up, turning a JSON exception into
 * an error text that setup() returns.
 */
#include "host/updater_plugin.hpp"

#include <fmt/format.h>

namespace tolvane::host {

std::expected<void, std::string> UpdaterPlugin::setup(const config::ApplicationContext& context) {
    try {
        settings_ = context.config.updater();
    } catch (const nlohmann::json::exception& error) {
        return std::unexpected(
            fmt::format("the updater's settings are unusable: {}", error.what()));
    }
    return {};
}

}  // namespace tolvane::host
