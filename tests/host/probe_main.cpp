// The program with a test probe in its page: the product's start-up plus one host module. With
// TOLVANE_TEST_FOREIGN_ORIGIN set, the probe is the one that tries to reach the host from
// documents of that origin and others.
#include <cstdlib>

#include "app/start_up.hpp"
#include "log/setup.hpp"
#include "probe_plugin.hpp"
#include "trust_probe_plugin.hpp"

int main() {
    tolvane::log::setup_from_environment();
    auto builder = tolvane::app::application_builder();
    if (const char* foreign = std::getenv("TOLVANE_TEST_FOREIGN_ORIGIN"))
        builder.plugin(tolvane::testing::trust_probe_plugin(foreign));
    else
        builder.plugin(tolvane::testing::probe_plugin());
    tolvane::app::run_application_with(std::move(builder));
}
