/// The updater component: the update endpoints and the signing key, from the configuration.
#pragma once

#include "config/app_config.hpp"
#include "host/plugin.hpp"

namespace tolvane::host {

class UpdaterPlugin final : public Plugin {
  public:
    std::string_view name() const override { return "updater"; }

    /// Reads the "updater" entry of the configuration's plugin settings; fails when it is
    /// missing or malformed.
    std::expected<void, std::string> setup(const config::ApplicationContext& context) override;

    /// The settings read at set-up.
    const config::UpdaterSettings& settings() const { return settings_; }

  private:
    config::UpdaterSettings settings_;
};

}  // namespace tolvane::host
