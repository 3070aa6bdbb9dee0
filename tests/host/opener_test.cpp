// The URL opener hands URLs within its scope to the desktop's default handler.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "default_url_handler.hpp"
#include "host/opener_plugin.hpp"
#include "main_context.hpp"
#include "recorded_replies.hpp"
#include "support/wait.hpp"

namespace tolvane::testing {
namespace {

using namespace std::chrono_literals;

TEST(OpenerTest, OpensUrlsInItsScopeWithTheDefaultHandler) {
    DefaultUrlHandler handler;
    // Filled before `setup` and kept until the test ends, so the handler's variables are in place
    // while URLs are being opened.
    std::vector<std::unique_ptr<ScopedEnv>> environment;
    for (const auto& [name, value] : handler.environment())
        environment.push_back(std::make_unique<ScopedEnv>(name, value));
    const config::ApplicationContext context;
    const auto opener = host::opener_plugin();
    ASSERT_TRUE(opener->setup(context));
    RecordedReplies replies;

    // One URL for each of four schemes; the first also has a query and a fragment, which must
    // reach the handler unchanged.
    const std::vector<std::string> urls = {"https://example.com/a?b=c#d", "http://example.com/",
                                           "mailto:help@example.com", "tel:+15551234"};
    for (const auto& url : urls) {
        auto call = replies.call("plugin:opener|open_url", {{"url", url}});
        ASSERT_TRUE(opener->handle("open_url", call));
    }

    // Replies come in while the main context is dispatched, so the wait has to run it, for at most
    // 20 seconds.
    ASSERT_TRUE(
        run_main_context_until([&] { return replies.replies().size() == urls.size(); }, 20s));
    // The handler runs on its own: its notes arrive without any event of ours.
    EXPECT_TRUE(eventually([&] { return handler.opened().size() == urls.size(); }));
    for (const auto& reply : replies.replies()) {
        EXPECT_TRUE(reply.ok) << reply.json;
        EXPECT_EQ(reply.json, "null");
    }
    // Compared without regard to order, since the handler runs on its own and its notes may arrive
    // in another order than the calls.
    EXPECT_THAT(handler.opened(), ::testing::UnorderedElementsAreArray(urls));
}

}  // namespace
}  // namespace tolvane::testing
