/// Whether a new program can run on this machine at all, before it replaces the running one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

/// Accepts a script starting with "#!", or an ELF executable or position-independent executable
/// of the class, byte order and machine of `reference` (the running program by default); refuses
/// anything else, an empty file first of all, since exec would fail on it after the old program
/// is gone.
std::expected<void, std::string> check_runnable(
    std::string_view program, const std::filesystem::path& reference = "/proc/self/exe");

}  // namespace tolvane::host::updater
