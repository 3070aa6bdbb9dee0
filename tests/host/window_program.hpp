/// What the window tests share: the real program's environment on a private X server, kept off
/// the network, and the records of the page probes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/refusing_port.hpp"
#include "support/scoped_env.hpp"
#include "xvfb_display.hpp"

namespace tolvane::testing {

/// How long the window may take to show the page and the run's results in it.
inline constexpr std::chrono::seconds PAGE_LIMIT{90};

/// The program's environment on `display`, with its data under `home` and its network traffic
/// kept on this machine: the DNS check answers from the hosts file `home`/hosts (CARES_HOSTS),
/// the HTTP probe and the update check go to `proxy`, which refuses them, and libcups finds no
/// system bus to browse the network for printers with.
std::map<std::string, std::string> window_environment(const XvfbDisplay& display,
                                                      const TempDir& home,
                                                      const RefusingPort& proxy);

bool is_console_error(std::string_view line);

/// The probe's record on `line`, when it holds one.
std::optional<nlohmann::json> probe_record(std::string_view line);

/// Matches the probe's record of `step` whose `key` is `value`, or any record of `step`.
std::function<bool(std::string_view)> probe_step(std::string step, std::string key = {},
                                                 std::string value = {});

/// The host's warning for a message to the bridge that the current page's bridge did not send.
inline constexpr std::string_view REFUSED_MESSAGE =
    "WARN  tolvane_diagnostic_lib::host] bridge: refused a message that does not come from the "
    "current page's bridge";

/// A private X server for each test; skipped where there is no Xvfb.
class WindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!xvfb_available())
            GTEST_SKIP() << "no Xvfb program on the search path: the window tests need one";
        display_.emplace();
    }

    std::optional<XvfbDisplay> display_;
    TempDir home_;
    RefusingPort proxy_;
};

}  // namespace tolvane::testing
