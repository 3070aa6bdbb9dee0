/// Whether a new program can run on this machine at all, before it replaces the running one.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvane::host::updater {

/// Accepts a script whose first line names, by absolute path, an interpreter that is an
/// executable file here; or an ELF executable or position-independent executable of the class,
/// byte order and machine of `reference` (the running program by default) whose program-header
/// table is no larger than the kernel reads (64 KiB), whose table and loadable segments lie
/// inside the file and whose interpreter, when it names one, is named by absolute path and is an
/// executable file here. Refuses anything else, since exec would fail on it after the old
/// program is gone. Reads only the parts of `program` it checks, so a mapped file costs little.
/// Guards against broken releases, not hostile ones: the file is not fully validated.
std::expected<void, std::string> check_runnable(
    std::string_view program, const std::filesystem::path& reference = "/proc/self/exe");

}  // namespace tolvane::host::updater
