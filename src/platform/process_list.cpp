/*
 * Walks the numeric directories of a proc root and collects the names of each process from its
 * `exe` link, `cmdline` and `comm`. list_processes does the reading and hands raw text to
 * process_names, which needs no file system. A missing link or command line merely adds no name,
 * while a missing `comm` drops the process.
 */
#include "platform/process_list.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

#include "platform/file_text.hpp"
#include "text/parse_number.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace tolvane::platform {
namespace {

// The kernel marks the link of an executable that was replaced or removed after it started.
constexpr std::string_view DELETED_SUFFIX = " (deleted)";

std::string_view base_name(std::string_view path) {
    // A path that ends in a slash gives an empty name, which process_names leaves out.
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::optional<int> pid_of(const std::filesystem::path& entry) {
    // Entries that are not processes, such as "self" or "meminfo", do not parse as a number and
    // are passed over.
    const auto pid = text::parse_number<int>(entry.filename().string());
    if (!pid || *pid <= 0)
        return std::nullopt;
    return pid;
}

std::string read_link(const std::filesystem::path& path) {
    // With the error code a link that cannot be read gives an empty string and no exception.
    std::error_code error;
    std::filesystem::path target = std::filesystem::read_symlink(path, error);
    return error ? std::string() : target.string();
}

}  // namespace

std::vector<std::string> process_names(std::string_view exe_target, std::string_view cmdline,
                                       std::string_view comm) {
    // The marker has to go before the base name is compared: "/usr/bin/app (deleted)" must end up
    // as "app" to match the other sources.
    if (exe_target.ends_with(DELETED_SUFFIX))
        exe_target.remove_suffix(DELETED_SUFFIX.size());
    if (comm.ends_with('\n'))
        comm.remove_suffix(1);
    // Without a NUL `find` returns npos, and the whole text is taken as argv[0].
    const std::string_view argv0 = cmdline.substr(0, cmdline.find('\0'));

    std::vector<std::string> names;
    // This order fixes the order of the result. An executable "python3.11" started as "python3"
    // with the short name "python3" gives "python3.11", "python3".
    for (std::string_view raw : {base_name(exe_target), base_name(argv0), comm}) {
        std::string name = text::utf8_lossy(raw);
        if (!name.empty() && std::ranges::find(names, name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

std::vector<ProcessEntry> list_processes(const std::filesystem::path& proc_root) {
    std::vector<ProcessEntry> processes;
    std::error_code error;
    // Opening and advancing both report through `error`, so a failure ends the walk without an
    // exception and keeps the processes gathered so far.
    for (std::filesystem::directory_iterator entries(proc_root, error), end;
         !error && entries != end; entries.increment(error)) {
        const std::filesystem::directory_entry& entry = *entries;
        const std::optional<int> pid = pid_of(entry.path());
        if (!pid)
            continue;
        // comm exists for every live process; without it the process is gone.
        const std::optional<std::string> comm = read_file_text(entry.path() / "comm");
        if (!comm)
            continue;
        const std::string cmdline = read_file_text(entry.path() / "cmdline").value_or("");
        const std::string exe_target = read_link(entry.path() / "exe");
        processes.push_back({*pid, process_names(exe_target, cmdline, *comm)});
    }
    return processes;
}

}  // namespace tolvane::platform
