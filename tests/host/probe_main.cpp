// The program with the test probe in its page: the product's start-up plus one host module.
#include "app/start_up.hpp"
#include "log/setup.hpp"
#include "probe_plugin.hpp"

int main() {
    tolvane::log::setup_from_environment();
    auto builder = tolvane::app::application_builder();
    builder.plugin(tolvane::testing::probe_plugin());
    tolvane::app::run_application_with(std::move(builder));
}
