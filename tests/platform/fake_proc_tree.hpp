/// Builds fake proc file systems for process-list tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/files.hpp"

namespace tolvane::testing {

struct FakeProcess {
    int pid = 0;
    std::string comm;               // written with the kernel's final line feed
    std::vector<std::string> argv;  // written NUL-separated, as cmdline
    std::string exe;                // target of the exe link; no link when empty
};

/// Adds `<proc_root>/<pid>` with comm, cmdline and exe as the kernel shows them.
inline void add_fake_process(const std::filesystem::path& proc_root, const FakeProcess& process) {
    const std::filesystem::path dir = proc_root / std::to_string(process.pid);
    std::filesystem::create_directories(dir);
    write_file(dir / "comm", process.comm + "\n");
    std::string cmdline;
    for (const std::string& argument : process.argv)
        cmdline += argument + '\0';
    write_file(dir / "cmdline", cmdline);
    if (!process.exe.empty())
        std::filesystem::create_symlink(process.exe, dir / "exe");
}

}  // namespace tolvane::testing
