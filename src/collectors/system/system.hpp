/// The system section: host name, OS name and version, kernel, architecture, uptime.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "collectors/report.hpp"
#include "platform/kernel_values.hpp"

namespace tolvane::collectors {

struct MacosRelease {
    std::string_view prefix;
    std::string_view family;
    std::string_view name;
};

/// Searched in order: the first row whose prefix starts the version text wins.
inline constexpr std::array<MacosRelease, 22> MACOS_RELEASE_NAMES{{
    {"15", "macOS", "Sequoia"},        {"14", "macOS", "Sonoma"},
    {"13", "macOS", "Ventura"},        {"12", "macOS", "Monterey"},
    {"11", "macOS", "Big Sur"},        {"10.16", "macOS", "Big Sur"},
    {"10.15", "macOS", "Catalina"},    {"10.14", "macOS", "Mojave"},
    {"10.13", "macOS", "High Sierra"}, {"10.12", "macOS", "Sierra"},
    {"10.11", "OS X", "El Capitan"},   {"10.10", "OS X", "Yosemite"},
    {"10.9", "OS X", "Mavericks"},     {"10.8", "OS X", "Mountain Lion"},
    {"10.7", "Mac OS X", "Lion"},      {"10.6", "Mac OS X", "Snow Leopard"},
    {"10.5", "Mac OS X", "Leopard"},   {"10.4", "Mac OS X", "Tiger"},
    {"10.3", "Mac OS X", "Panther"},   {"10.2", "Mac OS X", "Jaguar"},
    {"10.1", "Mac OS X", "Puma"},      {"10.0", "Mac OS X", "Cheetah"},
}};

/// The long OS name for a product version, e.g. "macOS 14.5 Sonoma" or "macOS 26.0".
std::string macos_long_name(std::string_view product_version);

/// The section from `kernel`; never fails, unreadable values get their fixed fallbacks.
SystemInfo collect_system(const platform::KernelValues& kernel);

/// The section from this machine's kernel.
SystemInfo collect_system();

}  // namespace tolvane::collectors
