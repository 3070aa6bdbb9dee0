/*
 * Runs the helper programs behind the tests: a script that writes certificates into a temporary
 * directory, and a Python server started with the paths of those files. Only paths are handed
 * over, so a TestPki has to outlive the start of the WsPeer using it. Tests then steer the server
 * by lines on its standard input and output.
 */
#include "websocket/test_peer.hpp"

#include "support/child_process.hpp"
#include "support/fixtures.hpp"

namespace tolvane::testing {
namespace {

std::filesystem::path fixture(std::string_view name) {
    return fixture_path("websocket") / name;
}

std::vector<std::string> with_options(std::string_view mode, const TestPki& pki,
                                      const std::vector<std::string>& options) {
    std::vector<std::string> args{std::string(mode), pki.cert_file().string(),
                                  pki.key_file().string()};
    args.insert(args.end(), options.begin(), options.end());
    return args;
}

}  // namespace

TestPki::TestPki(const std::vector<std::string>& more_names) {
    std::vector<std::string> command{fixture("make_test_certs.sh").string(), dir_.path().string()};
    command.insert(command.end(), more_names.begin(), more_names.end());
    ChildProcess maker(command);
    // Waiting here lets a WsPeer be started right after construction; a non-zero exit throws with
    // the script's output.
    if (maker.wait_for_exit(WAIT_LIMIT) != 0)
        throw std::runtime_error("making test certificates failed:\n" + maker.output());
}

WsPeer::WsPeer(std::string_view mode, const TestPki& pki, const std::vector<std::string>& options)
    : peer_(fixture("ws_peer.py"), with_options(mode, pki, options)) {}

std::string WsPeer::base_url() const {
    return "wss://localhost:" + std::to_string(port());
}

std::optional<std::string> WsPeer::next_line(std::chrono::milliseconds bound) {
    return peer_.process().next_line(bound);
}

void WsPeer::send_line(std::string_view line) {
    peer_.process().write_line(line);
}

}  // namespace tolvane::testing
