#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "log/log.hpp"
#include "log/logger_settings.hpp"
#include "log/record_format.hpp"

namespace tolvane::log {
namespace {

// Off until set-up, so nothing is written before the logger is configured.
std::atomic<Level> max_level_cell{Level::Off};

/// The installed settings; never destroyed, since threads still running while the process exits
/// may log.
class SettingsCell {
  public:
    std::shared_ptr<const LoggerSettings> load() const {
        const std::shared_lock lock(mutex_);
        return settings_;
    }
    void store(std::shared_ptr<const LoggerSettings> settings) {
        const std::unique_lock lock(mutex_);
        settings_ = std::move(settings);
        max_level_cell.store(settings_->filter.max_level(), std::memory_order_relaxed);
    }

  private:
    mutable std::shared_mutex mutex_;
    std::shared_ptr<const LoggerSettings> settings_;
};

SettingsCell& settings_cell() {
    static auto* cell = new SettingsCell();
    return *cell;
}

}  // namespace

void replace_logger_settings(LoggerSettings settings) {
    settings_cell().store(std::make_shared<const LoggerSettings>(std::move(settings)));
}

Level max_level() noexcept {
    return max_level_cell.load(std::memory_order_relaxed);
}

bool enabled(Level level, std::string_view target) noexcept {
    const auto settings = settings_cell().load();
    return settings && settings->filter.enabled(level, target);
}

void write(Level level, std::string_view target, std::string_view message) noexcept {
    try {
        const auto settings = settings_cell().load();
        if (!settings || !settings->filter.enabled(level, target))
            return;
        if (!settings->filter.message_passes(message))
            return;
        settings->sink(format_record(level, target, message, settings->colour,
                                     std::chrono::system_clock::now()));
    } catch (...) {
        // Logging never takes the program down: a record that cannot be written is dropped.
    }
}

}  // namespace tolvane::log
