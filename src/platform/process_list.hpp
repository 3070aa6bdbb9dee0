/// The running processes and the names they go by, read from a proc file system.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::platform {

struct ProcessEntry {
    int pid = 0;
    /// Every name the process goes by, as UTF-8 text: the executable's base name, argv[0]'s base
    /// name and the kernel's short name (cut at 15 bytes), each once, empty ones left out.
    std::vector<std::string> names;
};

/// A fresh read of every process under `proc_root`; processes that vanish while being read,
/// and sources that cannot be read, are passed over.
std::vector<ProcessEntry> list_processes(const std::filesystem::path& proc_root = "/proc");

/// The names of one process from its raw sources: the target of its `exe` link, its `cmdline`
/// (arguments separated by NUL bytes) and its `comm` (with or without the final line feed).
std::vector<std::string> process_names(std::string_view exe_target, std::string_view cmdline,
                                       std::string_view comm);

/// Whether any name of any process passes `matches`.
template <typename Predicate>
bool any_process_name(const std::vector<ProcessEntry>& processes, Predicate matches) {
    for (const ProcessEntry& process : processes) {
        for (const std::string& name : process.names) {
            if (matches(std::string_view(name)))
                return true;
        }
    }
    return false;
}

}  // namespace tolvane::platform
