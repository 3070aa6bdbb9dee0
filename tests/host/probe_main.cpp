// The program with a test probe in its page: the product's start-up plus one host module. With
// TOLVANE_TEST_FOREIGN_ORIGIN set, the probe is the one that tries to reach the host from
// documents of that origin and others; with TOLVANE_TEST_BREAK_NAVIGATION_POLICY set too, the web
// view lets every navigation through, so those documents load and try the bridge itself. With
// TOLVANE_TEST_SESSION_PROBE set, the probe reports what the page shows of the support session.
// With TOLVANE_TEST_UNSHOWN_NAVIGATION set, the probe starts a navigation the web view never shows.
// With TOLVANE_TEST_PAGE_FIXTURES naming the page tests' fixtures, the page shows their reports
// and tells how they come out (with TOLVANE_TEST_LINES_WIDTH set, also where their identifiers
// break once the window is that wide); with TOLVANE_TEST_FOCUS_TAB set too, it shows that tab of a
// report and tells where the keyboard focus goes.
#include <cstdlib>
#include <optional>
#include <string>

#include "app/start_up.hpp"
#include "focus_probe_plugin.hpp"
#include "layout_probe_plugin.hpp"
#include "log/setup.hpp"
#include "navigation_probe_plugin.hpp"
#include "probe_plugin.hpp"
#include "session_probe_plugin.hpp"
#include "trust_probe_plugin.hpp"

namespace {

std::optional<int> lines_width() {
    const char* text = std::getenv("TOLVANE_TEST_LINES_WIDTH");
    if (text == nullptr)
        return std::nullopt;
    return std::stoi(text);
}

}  // namespace

int main() {
    tolvane::log::setup_from_environment();
    auto builder = tolvane::app::application_builder();
    if (const char* foreign = std::getenv("TOLVANE_TEST_FOREIGN_ORIGIN")) {
        const bool broken_policy = std::getenv("TOLVANE_TEST_BREAK_NAVIGATION_POLICY") != nullptr;
        builder.plugin(tolvane::testing::trust_probe_plugin({foreign, broken_policy}));
        if (broken_policy)
            tolvane::testing::let_every_navigation_through();
    } else if (std::getenv("TOLVANE_TEST_SESSION_PROBE") != nullptr) {
        builder.plugin(tolvane::testing::session_probe_plugin());
    } else if (const char* fixtures = std::getenv("TOLVANE_TEST_PAGE_FIXTURES")) {
        if (const char* tab = std::getenv("TOLVANE_TEST_FOCUS_TAB"))
            builder.plugin(tolvane::testing::focus_probe_plugin(fixtures, tab));
        else
            builder.plugin(tolvane::testing::layout_probe_plugin(fixtures, lines_width()));
    } else if (std::getenv("TOLVANE_TEST_UNSHOWN_NAVIGATION") != nullptr) {
        builder.plugin(tolvane::testing::navigation_probe_plugin());
        tolvane::testing::tell_the_page_of_failed_loads();
    } else {
        builder.plugin(tolvane::testing::probe_plugin());
    }
    tolvane::app::run_application_with(std::move(builder));
}
