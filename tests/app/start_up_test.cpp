// The configuration is built on a thread of its own, and a start-up that cannot go on ends the
// process with status 101 before any window opens.
#include "app/start_up.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "support/scoped_env.hpp"

namespace tolvane::testing {
namespace {

const assets::EmbeddedAssetTable NO_ASSETS({}, {});

struct ConfigurationThread {
    std::string name;
    std::size_t stack_size = 0;
};
// Filled in by recording_constructor on the configuration thread and read by the test once the
// build has returned.
ConfigurationThread seen;

config::ApplicationContext recording_constructor(const assets::EmbeddedAssetTable& assets) {
    // Linux limits a thread name to 15 characters and a terminating zero; gtk-app-context has
    // exactly 15.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    pthread_attr_t attributes;
    // Reads the attributes of the running thread, so the size is the one it really got.
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &seen.stack_size);
    pthread_attr_destroy(&attributes);
    seen.name = name;
    return config::generated_context(assets);
}

config::ApplicationContext failing_constructor(const assets::EmbeddedAssetTable&) {
    throw std::invalid_argument("a built-in value does not parse");
}

TEST(ConfigurationThreadTest, BuildsTheContextOnAnEightMebibyteThread) {
    const auto context =
        app::build_context_on_configuration_thread(NO_ASSETS, recording_constructor);

    EXPECT_EQ(seen.name, "gtk-app-context");
    EXPECT_GE(seen.stack_size, app::CONFIGURATION_STACK_SIZE);
    // Compares addresses: the context points at the caller's table, which must therefore outlive
    // it.
    EXPECT_EQ(context.assets, &NO_ASSETS);
    EXPECT_EQ(context.config.product_name, "Tolvane Diagnostic");
}

class StartUpDeathTest : public ::testing::Test {
  protected:
    // In this style the child runs the test binary afresh instead of only forking, as a fork
    // carries over just the calling thread.
    StartUpDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(StartUpDeathTest, AConstructorFailureEndsTheProcessWithStatus101) {
    const auto build = [] {
        app::build_context_on_configuration_thread(NO_ASSETS, failing_constructor);
    };
    // Each EXPECT_EXIT runs the build in its own child and matches its stderr; the second pattern
    // ends in $, so its message must come last.
    EXPECT_EXIT(build(), ::testing::ExitedWithCode(101),
                "thread 'gtk-app-context' panicked at .*:\na built-in value does not parse\n");
    EXPECT_EXIT(build(), ::testing::ExitedWithCode(101),
                "\nthe GTK application's generated context panicked during its creation\n$");
}

TEST_F(StartUpDeathTest, NoDisplayEndsTheProcessWithStatus101) {
    // With either variable left set, GTK could find a display and the application would start.
    ScopedEnv display("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_EXIT(app::run_application_with(app::application_builder()),
                ::testing::ExitedWithCode(101),
                "thread 'main' panicked at .*:\nerror while running the GTK application: cannot "
                "open the display\n");
}

}  // namespace
}  // namespace tolvane::testing
