// A stand-in for the program in the update tests: it runs the update check against the endpoint
// and key it is given, and restarts as the host does, by executing its own file again. It prints
// its peak memory ("footprint: N kB" before the check, "peak: N kB" after it or before the
// restart) so tests can see what the check cost.
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/update_check.hpp"
#include "log/setup.hpp"
#include "runtime/runtime.hpp"

namespace {

const tolvane::assets::EmbeddedAssetTable NO_ASSETS{{}, {}};

/// Prints the most memory this process has held so far, as /proc reports it.
void print_peak_memory(const char* label) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:")) {
            std::printf("%s: %s\n", label, line.substr(line.find_first_not_of(" \t", 6)).c_str());
            std::fflush(stdout);
        }
    }
}

class ExecRestart : public tolvane::app::AppHandle {
  public:
    ExecRestart(std::filesystem::path program, char** argv)
        : program_(std::move(program)), argv_(argv) {}
    void emit(std::string_view, std::string) override {}
    void restart() override {
        print_peak_memory("peak");
        execv(program_.c_str(), argv_);
        _exit(127);
    }

  private:
    std::filesystem::path program_;
    char** argv_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    tolvane::log::setup_from_environment();
    // Read before the update: afterwards /proc/self/exe names the replaced, deleted file.
    const auto self = std::filesystem::read_symlink("/proc/self/exe");
    tolvane::runtime::Runtime runtime(2);
    auto handle = std::make_shared<ExecRestart>(self, argv);
    tolvane::app::UpdateCheckSettings settings{
        .endpoint = argv[1],
        .pubkey = argv[2],
        .target = std::string(tolvane::app::UPDATER_TARGET),
        .updater = {},
        .current_version = tolvane::config::generated_context(NO_ASSETS).package_info.version,
        .executable = {},
    };
    print_peak_memory("footprint");
    auto check = tolvane::app::check_for_updates_with(handle, std::move(settings));
    auto done =
        boost::asio::co_spawn(runtime.executor(), std::move(check), boost::asio::use_future);
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready)
        return 1;
    print_peak_memory("peak");
    return 0;
}
